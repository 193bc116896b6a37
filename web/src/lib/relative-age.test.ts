import { describe, expect, it } from 'vitest'
import { relativeAge } from './relative-age'

const NOW = 1_750_000_000
const MINUTE = 60
const HOUR = 3600
const DAY = 86400

describe('relativeAge', () => {
  it.each([
    ['a moment in the future', -90, '1 minute ago'],
    ['now', 0, '1 minute ago'],
    ['59 s', 59, '1 minute ago'],
    ['60 s', 60, '1 minute ago'],
    ['119 s', 119, '1 minute ago'],
    ['120 s', 120, '2 minutes ago'],
    ['59 min 59 s', HOUR - 1, '59 minutes ago'],
    ['60 min', HOUR, '1 hour ago'],
    ['23 h', 23 * HOUR, '23 hours ago'],
    ['23 h 59 min', DAY - MINUTE, '23 hours ago'],
    ['24 h', DAY, 'yesterday'],
    ['47 h', 47 * HOUR, 'yesterday'],
    ['48 h', 2 * DAY, '2 days ago'],
    ['400 days', 400 * DAY, '400 days ago'],
  ])('%s ago reads %s', (_, elapsed, text) => {
    expect(relativeAge(NOW - elapsed, NOW)).toBe(text)
  })
})
