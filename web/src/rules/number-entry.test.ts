import { describe, expect, it } from 'vitest'
import { parseNumberEntry } from './number-entry'

describe('parseNumberEntry', () => {
  it.each([
    ['3', 3],
    [' 3 ', 3],
    ['2.5', 2.5],
    ['.5', 0.5],
    ['3.', 3],
    ['1e3', 1000],
    ['2.5E-1', 0.25],
    ['-1', -1],
    ['+4', 4],
    ['0', 0],
  ])('%j is the number %d', (text, value) => {
    expect(parseNumberEntry(text)).toBe(value)
  })

  it.each(['', '   ', 'abc', '3 apples', '1,5', '0x10', 'Infinity', '1e999', '.', 'e3', '--1'])(
    '%j is not a number',
    (text) => {
      expect(parseNumberEntry(text)).toBeNull()
    },
  )
})
