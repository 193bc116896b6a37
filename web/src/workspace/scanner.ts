import { rememberScore } from '../lib/projects'
import { scoreTree, type ScoreResult } from '../lib/score'
import { scanTree, type TreeListing } from '../lib/tree'
import { replacesHeld } from './late-answer'

/** What a scan reports back, step by step, to whoever shows it. */
export interface ScanReports {
  listed(tree: TreeListing): void
  scanFailed(error: string): void
  /** Only scores that replace the held one arrive here. */
  scored(result: ScoreResult): void
  scoreFailed(error: string): void
  scoringEnded(): void
}

/** The native calls a scan makes; the real ones unless a test stands in. */
export interface ScanCalls {
  scanTree: typeof scanTree
  scoreTree: typeof scoreTree
  rememberScore: typeof rememberScore
}

const NATIVE: ScanCalls = { scanTree, scoreTree, rememberScore }

/**
 * A scanner of one repository: each call lists the tree, then scores it. It
 * remembers the tree listed last and the score held, so that a late score for
 * an older tree is dropped.
 */
export function createScanner(path: string, reports: ScanReports, calls: ScanCalls = NATIVE) {
  let listedId: string | undefined
  let held: ScoreResult | null = null

  return async function scan(fresh: boolean): Promise<void> {
    let tree: TreeListing
    try {
      tree = await calls.scanTree(path, fresh)
    } catch (error) {
      return reports.scanFailed(String(error))
    }
    listedId = tree.id
    reports.listed(tree)
    try {
      const result = await calls.scoreTree(path, tree.id)
      if (!replacesHeld(held, result, listedId)) return
      held = result
      reports.scored(result)
      if (result.report.scores) calls.rememberScore(path, result.report.scores).catch(() => {})
    } catch (error) {
      reports.scoreFailed(String(error))
    } finally {
      reports.scoringEnded()
    }
  }
}
