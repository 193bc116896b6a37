import { afterEach, describe, expect, it, vi } from 'vitest'
import { fakeHost } from '../testing/fakes'
import { termUsage, usageRecord } from './usage'

afterEach(() => vi.unstubAllGlobals())

const CODEX = {
  provider: 'codex',
  source: 'session',
  observed_at: 1_750_000_000,
  windows: [{ label: '5-hour', used_percent: 12.5, resets_at: 1_750_003_600 }],
}

describe('termUsage', () => {
  it('asks about the session by its id and answers the record', async () => {
    const calls = fakeHost({ term_usage: { value: CODEX } })
    await expect(termUsage('5f1c')).resolves.toEqual(CODEX)
    expect(calls).toEqual([{ cmd: 'term_usage', args: { id: '5f1c' } }])
  })

  it('answers null when no agent runs', async () => {
    fakeHost({ term_usage: { value: null } })
    await expect(termUsage('5f1c')).resolves.toBeNull()
  })

  it('rejects with the failure text', async () => {
    fakeHost({ term_usage: { error: 'terminal session has closed' } })
    await expect(termUsage('5f1c')).rejects.toBe('terminal session has closed')
  })
})

describe('usageRecord', () => {
  it.each([
    ['nothing', null],
    ['a text', 'claude'],
    ['a list', [CODEX]],
    ['no provider', { ...CODEX, provider: undefined }],
    ['windows that are no list', { ...CODEX, windows: {} }],
  ])('gives no usage for %s', (_, value) => {
    expect(usageRecord(value)).toBeNull()
  })

  it('keeps only the windows that are objects', () => {
    const record = usageRecord({ ...CODEX, windows: [null, 3, ...CODEX.windows, ['x']] })
    expect(record?.windows).toEqual(CODEX.windows)
  })

  it('reads a missing source as unavailable and a missing time as none', () => {
    expect(usageRecord({ provider: 'grok', windows: [] })).toEqual({
      provider: 'grok',
      source: 'unavailable',
      observed_at: null,
      windows: [],
    })
  })
})
