// The five score rings beside the greeting: made-up scores that keep shifting,
// a glimpse of what tevo shows about a repository.

export const RING_COUNT = 5
export const LOWEST = 34
export const HIGHEST = 99
export const RING_PERIOD_MS = 620

/** A source of numbers in [0, 1), as Math.random. */
export type Random = () => number

export interface Rings {
  scores: number[]
  /** The tick at which each ring last changed; 0 for never. */
  changedAt: number[]
  tick: number
}

/** Five rings at random scores, none changed yet. */
export function initialRings(random: Random): Rings {
  return {
    scores: Array.from({ length: RING_COUNT }, () => LOWEST + Math.floor(random() * (HIGHEST - LOWEST + 1))),
    changedAt: Array(RING_COUNT).fill(0),
    tick: 0,
  }
}

/**
 * One tick: one or two rings, the least recently changed (ties in random
 * order), move to a new score that differs from the one they show.
 */
export function nextRings(rings: Rings, random: Random): Rings {
  const tick = rings.tick + 1
  const count = random() < 0.5 ? 1 : 2
  const order = rings.scores
    .map((_, index) => ({ index, changedAt: rings.changedAt[index], tie: random() }))
    .sort((a, b) => a.changedAt - b.changedAt || a.tie - b.tie)
  const scores = [...rings.scores]
  const changedAt = [...rings.changedAt]
  for (const { index } of order.slice(0, count)) {
    scores[index] = differentScore(scores[index], random)
    changedAt[index] = tick
  }
  return { scores, changedAt, tick }
}

// Drawn from the other 65 scores, so no ring ever "changes" to what it shows.
function differentScore(current: number, random: Random): number {
  const drawn = LOWEST + Math.floor(random() * (HIGHEST - LOWEST))
  return drawn >= current ? drawn + 1 : drawn
}

/**
 * Moves the rings every 620 ms, publishing each new set, until the returned
 * function is called. Under reduced motion nothing moves.
 */
export function moveRings(start: Rings, publish: (rings: Rings) => void, reducedMotion: boolean, random: Random = Math.random): () => void {
  if (reducedMotion) return () => {}
  let rings = start
  const timer = setInterval(() => {
    rings = nextRings(rings, random)
    publish(rings)
  }, RING_PERIOD_MS)
  return () => clearInterval(timer)
}
