import { describe, expect, it } from 'vitest'
import type { RuleResult, ScoreResult } from '../lib/score'
import { deductionText, findingsHeading, rulesWithFindings, summaryLine } from './report-text'

function rule(name: string, deducted: number, listed: number, total = listed): RuleResult {
  const findings = Array.from({ length: listed }, (_, line) => ({ file: 'a.rs', line, what: '' }))
  return { rule: name, category: 'quality', deducted, capped: false, describes: '', remedy: '', total_findings: total, findings }
}

describe('summaryLine', () => {
  const scored: ScoreResult = {
    id: 'tree:1',
    report: { scan: { files: 12, lines: 3400, tevo: '0.1.22' } },
    ms: 420,
    cached: false,
    rules: null,
  }
  it.each([
    ['a fresh read with the default rules', scored, '12 files · 3400 lines · 0.42s · tevo 0.1.22 · tevo’s default rules'],
    [
      'a cached read with project rules',
      { ...scored, cached: true, rules: '/src/a/tevo.json' },
      '12 files · 3400 lines · unchanged since the last read · tevo 0.1.22 · rules from /src/a/tevo.json',
    ],
    ['a slow read', { ...scored, ms: 2560 }, '12 files · 3400 lines · 2.6s · tevo 0.1.22 · tevo’s default rules'],
  ])('%s', (_, score, line) => {
    expect(summaryLine(score)).toBe(line)
  })
})

describe('rulesWithFindings', () => {
  it('keeps the rules with a listed finding, the largest deduction first', () => {
    const rules = [rule('a', 2, 1), rule('quiet', 9, 0), rule('b', 7.5, 3), rule('c', 4, 2)]
    expect(rulesWithFindings(rules).map((kept) => kept.rule)).toEqual(['b', 'c', 'a'])
  })

  it('is empty without rules', () => {
    expect(rulesWithFindings(undefined)).toEqual([])
  })
})

describe('findingsHeading', () => {
  it.each([
    [[rule('a', 1, 1)], '1 finding · 1 rule'],
    [[rule('a', 1, 25, 40), rule('b', 1, 2)], '42 findings · 2 rules'],
  ])('%#: %s', (rules, heading) => {
    expect(findingsHeading(rules)).toBe(heading)
  })
})

describe('deductionText', () => {
  it.each([
    [30, '−30'],
    [7.5, '−7.5'],
    [0.1, '−0.1'],
    [8.3, '−8.3'],
  ])('%d reads %s', (deducted, text) => {
    expect(deductionText(deducted)).toBe(text)
  })
})
