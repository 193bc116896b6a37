import { termUsage, type Usage } from '../../lib/usage'

/** The pause between an answer and the next question. */
export const POLL_MS = 2000

/** How a poll asks for a session's usage: `termUsage`, or the panel's queue in front of it. */
export type AskUsage = (id: string) => Promise<Usage | null>

/**
 * Asks for the usage of session `id` at once and again POLL_MS after each
 * answer, so two questions are never in flight together; a failed question
 * is answered as no usage. Answers the function that stops it: nothing is
 * reported after that, not even an answer already on its way.
 */
export function pollUsage(id: string, answered: (usage: Usage | null) => void, ask: AskUsage = termUsage): () => void {
  let stopped = false
  let next: ReturnType<typeof setTimeout> | undefined

  function round() {
    answer().then((usage) => {
      if (stopped) return
      next = setTimeout(round, POLL_MS)
      answered(usage)
    })
  }

  // A throwing `ask` is a failure like a rejection, and both mean no usage.
  function answer(): Promise<Usage | null> {
    try {
      return ask(id).then(
        (usage) => usage ?? null,
        () => null,
      )
    } catch {
      return Promise.resolve(null)
    }
  }

  round()
  return () => {
    stopped = true
    clearTimeout(next)
  }
}
