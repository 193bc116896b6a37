import type { RuleResult, ScoreResult } from '../lib/score'
import { counted, secondsText } from './counts'

export const NOTHING_FOUND = 'Nothing in force found anything. Every rule ran; none of them had a complaint.'

/** The line under the dials: size, time, analyser and where the rules came from. */
export function summaryLine({ report, cached, ms, rules }: ScoreResult): string {
  const scan = report.scan
  const took = cached ? 'unchanged since the last read' : secondsText(ms)
  const from = rules ? ` · rules from ${rules}` : ' · tevo’s default rules'
  return `${scan?.files ?? 0} files · ${scan?.lines ?? 0} lines · ${took} · tevo ${scan?.tevo ?? ''}${from}`
}

/** The rules that listed a finding, the largest deduction first. */
export function rulesWithFindings(rules: readonly RuleResult[] | undefined): RuleResult[] {
  return (rules ?? []).filter((rule) => rule.findings.length > 0).sort((a, b) => b.deducted - a.deducted)
}

/** "12 findings · 3 rules" over the rules shown. */
export function findingsHeading(rules: readonly RuleResult[]): string {
  const findings = rules.reduce((sum, rule) => sum + rule.total_findings, 0)
  return `${counted(findings, 'finding')} · ${counted(rules.length, 'rule')}`
}

/** Points off, with one decimal only when fractional: "−7.5", "−30". */
export function deductionText(deducted: number): string {
  return `−${Number.isInteger(deducted) ? deducted : deducted.toFixed(1)}`
}
