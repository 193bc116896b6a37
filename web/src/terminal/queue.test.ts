import { expect, it } from 'vitest'
import { createQueue } from './queue'

it('runs tasks in order, one at a time, past a failure', async () => {
  const run = createQueue()
  const log: string[] = []
  const task = (name: string, fail = false) => async () => {
    log.push(`start ${name}`)
    await new Promise((resolve) => setTimeout(resolve, name === 'open' ? 20 : 1))
    log.push(`end ${name}`)
    if (fail) throw new Error(name)
    return name
  }
  const results = await Promise.allSettled([run(task('open')), run(task('write', true)), run(task('close'))])
  expect(log).toEqual(['start open', 'end open', 'start write', 'end write', 'start close', 'end close'])
  expect(results.map((result) => result.status)).toEqual(['fulfilled', 'rejected', 'fulfilled'])
})
