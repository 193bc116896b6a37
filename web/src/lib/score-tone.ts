/** The colour token a score is drawn in. */
export type Tone = 'green' | 'yellow' | 'red'

/** Green from 80, yellow from 60, red below (and for anything that is not a number). */
export function scoreTone(score: number): Tone {
  if (score >= 80) return 'green'
  if (score >= 60) return 'yellow'
  return 'red'
}

/** A score as a share of the full 100, kept within 0 and 1. */
export function scoreShare(score: number): number {
  return Number.isFinite(score) ? Math.min(100, Math.max(0, score)) / 100 : 0
}
