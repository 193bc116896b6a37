import type { ScoreResult } from '../lib/score'

/**
 * Whether an arriving score replaces the held one. A score for another tree
 * than the held one is kept only when it is for the tree listed now, so a late
 * answer for an older tree never replaces a newer one.
 */
export function replacesHeld(held: ScoreResult | null, arriving: ScoreResult, listedId: string | undefined): boolean {
  return held === null || held.id === arriving.id || arriving.id === listedId
}
