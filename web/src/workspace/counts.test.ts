import { describe, expect, it } from 'vitest'
import { badgeText, counted, secondsText } from './counts'

describe('badgeText', () => {
  it.each([
    [1, '1'],
    [999, '999'],
    [1000, '999+'],
    [25_000, '999+'],
  ])('%i reads %s', (count, text) => {
    expect(badgeText(count)).toBe(text)
  })
})

describe('counted', () => {
  it.each([
    [0, 'finding', '0 findings'],
    [1, 'finding', '1 finding'],
    [2, 'rule', '2 rules'],
  ])('%i %s', (count, noun, text) => {
    expect(counted(count, noun)).toBe(text)
  })
})

describe('secondsText', () => {
  it.each([
    [0, '0.00s'],
    [42, '0.04s'],
    [999, '1.00s'],
    [1000, '1.0s'],
    [12_345, '12.3s'],
  ])('%i ms reads %s', (ms, text) => {
    expect(secondsText(ms)).toBe(text)
  })
})
