import { describe, expect, it } from 'vitest'
import { duration } from './duration'

const MIN = 60
const HOUR = 60 * MIN
const DAY = 24 * HOUR

describe('duration', () => {
  it.each([
    [0, '1m'],
    [1, '1m'],
    [-30, '1m'],
    [NaN, '1m'],
    [60, '1m'],
    [61, '2m'],
    [90, '2m'],
    [59 * MIN, '59m'],
    [59 * MIN + 59, '1h'],
    [HOUR, '1h'],
    [HOUR + 1, '1h 1m'],
    [61 * MIN, '1h 1m'],
    [2 * HOUR + 30 * MIN, '2h 30m'],
    [23 * HOUR + 59 * MIN, '23h 59m'],
    [23 * HOUR + 59 * MIN + 1, '1d'],
    [DAY, '1d'],
    [DAY + 59 * MIN, '1d'],
    [25 * HOUR, '1d 1h'],
    [25 * HOUR + 59 * MIN, '1d 1h'],
    [6 * DAY + 23 * HOUR, '6d 23h'],
    [7 * DAY, '7d'],
  ])('prints %s seconds as %s', (seconds, printed) => {
    expect(duration(seconds)).toBe(printed)
  })
})
