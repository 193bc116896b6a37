import { describe, expect, it } from 'vitest'
import { scoreShare, scoreTone } from './score-tone'

describe('scoreTone', () => {
  it.each([
    [100, 'green'],
    [80, 'green'],
    [79.9, 'yellow'],
    [60, 'yellow'],
    [59.9, 'red'],
    [0, 'red'],
    [Number.NaN, 'red'],
  ])('%s is %s', (score, tone) => {
    expect(scoreTone(score)).toBe(tone)
  })
})

describe('scoreShare', () => {
  it.each([
    [-5, 0],
    [0, 0],
    [42.5, 0.425],
    [100, 1],
    [130, 1],
    [Number.NaN, 0],
  ])('%s fills %s of the whole', (score, share) => {
    expect(scoreShare(score)).toBe(share)
  })
})
