import { describe, expect, it, vi } from 'vitest'
import type { ScoreResult } from '../lib/score'
import type { TreeListing } from '../lib/tree'
import { createScanner, type ScanCalls } from './scanner'

function tree(id: string): TreeListing {
  return { root: '/src/a', id, head: null, branch: null, entries: [], added: 0, modified: 0, deleted: 0, ms: 1 }
}

function score(id: string, scores?: Record<string, number>): ScoreResult {
  return { id, report: { scores }, ms: 5, cached: false, rules: null }
}

/** A scanner whose reports are written down as lines, with the calls given. */
function scanner(calls: Partial<ScanCalls>) {
  const log: string[] = []
  const remembered = vi.fn(async () => {})
  const scan = createScanner(
    '/src/a',
    {
      listed: (listing) => log.push(`listed ${listing.id}`),
      scanFailed: (error) => log.push(`scan failed: ${error}`),
      scored: (result) => log.push(`scored ${result.id}`),
      scoreFailed: (error) => log.push(`score failed: ${error}`),
      scoringEnded: () => log.push('scoring ended'),
    },
    { scanTree: async () => tree('tree:1'), scoreTree: async (_, id) => score(id), rememberScore: remembered, ...calls },
  )
  return { scan, log, remembered }
}

describe('createScanner', () => {
  it('lists, then scores the listed tree and remembers its scores', async () => {
    const { scan, log, remembered } = scanner({ scoreTree: async (_, id) => score(id, { security: 90 }) })
    await scan(true)
    expect(log).toEqual(['listed tree:1', 'scored tree:1', 'scoring ended'])
    expect(remembered).toHaveBeenCalledWith('/src/a', { security: 90 })
  })

  it('remembers nothing of a report without scores', async () => {
    const { scan, remembered } = scanner({})
    await scan(false)
    expect(remembered).not.toHaveBeenCalled()
  })

  it('passes fresh on to the listing', async () => {
    const scanTree = vi.fn(async () => tree('tree:1'))
    const { scan } = scanner({ scanTree })
    await scan(true)
    await scan(false)
    expect(scanTree.mock.calls).toEqual([['/src/a', true], ['/src/a', false]])
  })

  it('stops at a failed listing', async () => {
    const { scan, log } = scanner({ scanTree: () => Promise.reject('/src/a is not a folder') })
    await scan(false)
    expect(log).toEqual(['scan failed: /src/a is not a folder'])
  })

  it('keeps the tree when the score fails', async () => {
    const { scan, log } = scanner({ scoreTree: () => Promise.reject('the scorer did not finish: panic') })
    await scan(false)
    expect(log).toEqual(['listed tree:1', 'score failed: the scorer did not finish: panic', 'scoring ended'])
  })

  it('drops a late score for an older tree', async () => {
    const listings = [tree('tree:old'), tree('tree:new')]
    const answers = new Map<string, (result: ScoreResult) => void>()
    const { scan, log } = scanner({
      scanTree: async () => listings.shift()!,
      scoreTree: (_, id) => new Promise((resolve) => answers.set(id, resolve)),
    })
    const first = scan(false)
    const second = scan(false)
    await vi.waitFor(() => expect(answers.size).toBe(2))
    answers.get('tree:new')!(score('tree:new'))
    await second
    answers.get('tree:old')!(score('tree:old'))
    await first
    expect(log).toEqual(['listed tree:old', 'listed tree:new', 'scored tree:new', 'scoring ended', 'scoring ended'])
  })
})
