import { describe, expect, it } from 'vitest'
import type { Finding, Report, RuleResult } from '../lib/score'
import { findingsOf, findingsPerFile } from './findings'

function rule(rule: string, findings: [string, number][]): RuleResult {
  return {
    rule,
    category: 'quality',
    deducted: 1,
    capped: false,
    describes: '',
    remedy: '',
    total_findings: findings.length,
    findings: findings.map(([file, line]): Finding => ({ file, line, what: `${rule} at ${line}` })),
  }
}

const report: Report = {
  rules: [
    rule('long-fn', [['src/a.rs', 30], ['src/b.rs', 2]]),
    rule('unwrap', [['src/a.rs', 4], ['src/a.rs', 12]]),
  ],
}

describe('findingsPerFile', () => {
  it('counts every rule’s findings per file', () => {
    expect(Object.fromEntries(findingsPerFile(report))).toEqual({ 'src/a.rs': 3, 'src/b.rs': 1 })
  })

  it.each([undefined, {}])('is empty without a report or rules (%j)', (nothing) => {
    expect(findingsPerFile(nothing).size).toBe(0)
  })
})

describe('findingsOf', () => {
  it.each([
    ['src/a.rs', [4, 12, 30]],
    ['src/b.rs', [2]],
    ['src/c.rs', []],
  ])('%s has findings on lines %j', (file, lines) => {
    expect(findingsOf(report, file).map((finding) => finding.line)).toEqual(lines)
  })
})
