import { describe, expect, it } from 'vitest'
import { ruleChange as change } from './rule-fixtures'
import { changeLine, paramsText } from './rules-text'

describe('changeLine', () => {
  it.each([
    [change({}), 'tighter · weight: 20 → 25 · more points are at stake'],
    [
      change({ field: 'enabled', before: 'true', after: 'false', direction: 'looser', why: 'a rule that was on is now off' }),
      'looser · enabled: true → false · a rule that was on is now off',
    ],
    [
      change({ field: 'free', before: '0 ≤ 1', after: '2 > 1', direction: 'unclear', why: '' }),
      'unclear · free: 0 ≤ 1 → 2 > 1',
    ],
  ])('%#: %s', (given, line) => {
    expect(changeLine(given)).toBe(line)
  })
})

describe('paramsText', () => {
  it.each([
    [{}, ''],
    [{ max_lines: 1000 }, 'max_lines: 1000'],
    [{ depth: 2, max_lines: 1500.5 }, 'depth: 2 · max_lines: 1500.5'],
  ])('%j reads %j', (params, text) => {
    expect(paramsText(params)).toBe(text)
  })
})
