import { afterEach, describe, expect, it, vi } from 'vitest'
import { HIGHEST, initialRings, LOWEST, moveRings, nextRings, RING_COUNT, RING_PERIOD_MS, type Random } from './rings'

/** A repeatable source of numbers in [0, 1). */
function seeded(seed: number): Random {
  let state = seed
  return () => {
    state = (state * 1103515245 + 12345) % 2147483648
    return state / 2147483648
  }
}

afterEach(() => vi.useRealTimers())

describe('nextRings', () => {
  it.each([1, 7, 2024])('over many ticks (seed %s) keeps every rule', (seed) => {
    const random = seeded(seed)
    let rings = initialRings(random)
    const lastChange = Array(RING_COUNT).fill(0)
    for (let tick = 1; tick <= 150; tick++) {
      const before = rings
      rings = nextRings(before, random)
      const changed = rings.changedAt.flatMap((at, index) => (at === tick ? [index] : []))
      expect(changed.length).toBeGreaterThanOrEqual(1)
      expect(changed.length).toBeLessThanOrEqual(2)
      for (const [index, score] of rings.scores.entries()) {
        expect(score).toBeGreaterThanOrEqual(LOWEST)
        expect(score).toBeLessThanOrEqual(HIGHEST)
        expect(Number.isInteger(score)).toBe(true)
        if (changed.includes(index)) expect(score).not.toBe(before.scores[index])
        else expect(score).toBe(before.scores[index])
      }
      // The rings left alone changed no later than any ring that moved.
      const oldestMoved = Math.min(...changed.map((index) => before.changedAt[index]))
      const stale = before.changedAt.filter((at, index) => !changed.includes(index) && at < oldestMoved)
      expect(stale).toEqual([])
      for (const index of changed) lastChange[index] = tick
      // With the least recently changed going first, no ring waits longer than one round.
      for (const at of lastChange) expect(tick - at).toBeLessThan(RING_COUNT)
    }
  })

  it.each([
    [LOWEST, 0, LOWEST + 1],
    [HIGHEST, 0, LOWEST],
    [LOWEST, 0.999, HIGHEST],
    [HIGHEST, 0.999, HIGHEST - 1],
  ])('moves a ring at %s, drawing %s, to %s: never outside the range nor to itself', (score, drawn, moved) => {
    const rings = { scores: [score, 50, 50, 50, 50], changedAt: [0, 1, 1, 1, 1], tick: 1 }
    expect(nextRings(rings, () => drawn).scores[0]).toBe(moved)
  })
})

describe('moveRings', () => {
  it('publishes a new set every 620 ms until stopped', () => {
    vi.useFakeTimers()
    const published: number[] = []
    const stop = moveRings(initialRings(seeded(3)), (rings) => published.push(rings.tick), false, seeded(4))
    vi.advanceTimersByTime(RING_PERIOD_MS - 1)
    expect(published).toEqual([])
    vi.advanceTimersByTime(1 + 2 * RING_PERIOD_MS)
    expect(published).toEqual([1, 2, 3])
    stop()
    vi.advanceTimersByTime(10 * RING_PERIOD_MS)
    expect(published).toEqual([1, 2, 3])
  })

  it('moves nothing under reduced motion', () => {
    vi.useFakeTimers()
    const publish = vi.fn()
    moveRings(initialRings(seeded(3)), publish, true)
    vi.advanceTimersByTime(60 * RING_PERIOD_MS)
    expect(publish).not.toHaveBeenCalled()
    expect(vi.getTimerCount()).toBe(0)
  })
})
