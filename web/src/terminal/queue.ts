/**
 * Runs tasks one after another in the order they were queued, each starting once the one
 * before has settled, whether it succeeded or not.
 */
export function createQueue(): <T>(task: () => Promise<T>) => Promise<T> {
  let last: Promise<unknown> = Promise.resolve()
  return (task) => {
    const next = last.then(task, task)
    last = next.catch(() => {})
    return next
  }
}
