import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import type { Usage } from '../../lib/usage'
import { fakeHost, type Reply } from '../../testing/fakes'
import { pollUsage, POLL_MS } from './polling'

beforeEach(() => vi.useFakeTimers())
afterEach(() => {
  vi.useRealTimers()
  vi.unstubAllGlobals()
})

const CLAUDE: Usage = {
  provider: 'claude',
  source: 'cache',
  observed_at: 1_750_000_000,
  windows: [{ label: '5-hour', used_percent: 20, resets_at: 1_750_010_000 }],
}

/** Lets the fake host's answers, which come as microtasks, arrive. */
const settle = () => vi.advanceTimersByTimeAsync(0)

function poll(reply: Reply) {
  const calls = fakeHost({ term_usage: reply })
  const answers: (Usage | null)[] = []
  const stop = pollUsage('a1b2', (usage) => answers.push(usage))
  return { calls, answers, stop }
}

describe('pollUsage', () => {
  it('asks at once and again 2 000 ms after each answer', async () => {
    const { calls, answers } = poll({ value: CLAUDE })
    expect(calls).toEqual([{ cmd: 'term_usage', args: { id: 'a1b2' } }])
    await settle()
    expect(answers).toEqual([CLAUDE])
    await vi.advanceTimersByTimeAsync(POLL_MS - 1)
    expect(calls).toHaveLength(1)
    await vi.advanceTimersByTimeAsync(1)
    expect(calls).toHaveLength(2)
    await vi.advanceTimersByTimeAsync(POLL_MS)
    expect(calls).toHaveLength(3)
    expect(answers).toEqual([CLAUDE, CLAUDE, CLAUDE])
  })

  it.each<[string, Reply]>([
    ['a failed question', { error: 'terminal session has closed' }],
    ['no agent', { value: null }],
    ['an answer that is no usage', { value: 'claude' }],
  ])('reports no usage for %s and keeps asking', async (_, reply) => {
    const { calls, answers } = poll(reply)
    await settle()
    await vi.advanceTimersByTimeAsync(POLL_MS)
    expect(answers).toEqual([null, null])
    expect(calls).toHaveLength(2)
  })

  it('asks nothing more once stopped, and drops an answer already on its way', async () => {
    const { calls, answers, stop } = poll({ value: CLAUDE })
    stop()
    await settle()
    await vi.advanceTimersByTimeAsync(10 * POLL_MS)
    expect(calls).toHaveLength(1)
    expect(answers).toEqual([])
  })

  it('stops between questions', async () => {
    const { calls, answers, stop } = poll({ value: CLAUDE })
    await settle()
    await vi.advanceTimersByTimeAsync(POLL_MS / 2)
    stop()
    await vi.advanceTimersByTimeAsync(10 * POLL_MS)
    expect(calls).toHaveLength(1)
    expect(answers).toHaveLength(1)
  })

  it('never asks again while a slow answer is on its way', async () => {
    const pending: ((usage: Usage | null) => void)[] = []
    const ask = vi.fn((_id: string) => new Promise<Usage | null>((resolve) => pending.push(resolve)))
    const answers: (Usage | null)[] = []
    pollUsage('a1b2', (usage) => answers.push(usage), ask)
    await vi.advanceTimersByTimeAsync(10 * POLL_MS)
    expect(ask).toHaveBeenCalledTimes(1)
    pending[0](CLAUDE)
    await vi.advanceTimersByTimeAsync(POLL_MS - 1)
    expect(ask).toHaveBeenCalledTimes(1)
    await vi.advanceTimersByTimeAsync(1)
    expect(ask).toHaveBeenCalledTimes(2)
    expect(answers).toEqual([CLAUDE])
  })

  it('counts a question that throws as no usage', async () => {
    const answers: (Usage | null)[] = []
    pollUsage('a1b2', (usage) => answers.push(usage), () => {
      throw new Error('queue closed')
    })
    await settle()
    expect(answers).toEqual([null])
  })
})
