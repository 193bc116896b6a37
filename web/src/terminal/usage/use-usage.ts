import { useEffect, useRef, useState } from 'react'
import { termUsage, type Usage } from '../../lib/usage'
import { pollUsage, type AskUsage } from './polling'

/**
 * The usage of the agent in terminal session `id`, polled while `id` is not
 * null; null before the first answer, without an agent, after a failed
 * question, and whenever `id` is null. `ask` lets the panel put the
 * questions through its own queue.
 */
export function useUsage(id: string | null, ask: AskUsage = termUsage): Usage | null {
  const [held, setHeld] = useState<{ id: string; usage: Usage | null } | null>(null)
  // A new `ask` on every render must not restart the poll: it calls the newest one.
  const latestAsk = useRef(ask)
  useEffect(() => {
    latestAsk.current = ask
  })

  useEffect(() => {
    if (id === null) return
    return pollUsage(id, (usage) => setHeld({ id, usage }), (asked) => latestAsk.current(asked))
  }, [id])

  // Only what was answered about this session: another session's usage never shows.
  return id !== null && held?.id === id ? held.usage : null
}
