import type { RuleResult } from '../lib/score'
import { deductionText } from './report-text'

interface RuleRowProps {
  rule: RuleResult
  onOpenFinding: (file: string, line: number) => void
}

/** One rule of the report: what it costs, what it found, and what to do about it. */
export function RuleRow({ rule, onOpenFinding }: RuleRowProps) {
  const unlisted = rule.total_findings - rule.findings.length
  return (
    <article className="rule-row" data-rule={rule.rule}>
      <header className="rule-head">
        <span className="rule-id">{rule.rule}</span>
        <span className="rule-category">{rule.category}</span>
        <span className="rule-deducted" title="points off this category">
          {deductionText(rule.deducted)}
        </span>
        {rule.capped && <span title="the deduction hit its ceiling"> (capped)</span>}
      </header>
      <p className="rule-describes">{rule.describes}</p>
      <ul className="findings">
        {rule.findings.map((finding, index) => (
          <li key={index}>
            <button className="finding" onClick={() => onOpenFinding(finding.file, finding.line)}>
              <span className="finding-place">{`${finding.file}:${finding.line}`}</span>
              <span className="finding-what">{finding.what}</span>
            </button>
          </li>
        ))}
      </ul>
      {unlisted > 0 && <p className="findings-more">{`and ${unlisted} more`}</p>}
      <p className="rule-remedy">{rule.remedy}</p>
    </article>
  )
}
