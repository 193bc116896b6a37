import { expect, it } from 'vitest'
import { dialTone } from './dial-tone'

it.each([
  [100, 'green'],
  [90, 'green'],
  [89, 'yellow'],
  [50, 'yellow'],
  [49, 'red'],
  [Number.NaN, 'red'],
])('a dial at %d is %s', (score, tone) => {
  expect(dialTone(score)).toBe(tone)
})
