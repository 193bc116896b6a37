import { ScoreRing } from '../frame/ScoreRing'
import { orderedScores } from '../lib/categories'
import type { ScoreResult } from '../lib/score'
import { dialTone } from './dial-tone'
import { findingsHeading, NOTHING_FOUND, rulesWithFindings, summaryLine } from './report-text'
import { RuleRow } from './RuleRow'
import './report.css'

interface ReportViewProps {
  score: ScoreResult
  /** Opens a finding's file at its line. */
  onOpenFinding: (file: string, line: number) => void
}

/** The scores as dials, how the read went, and the rules that found something. */
export function ReportView({ score, onOpenFinding }: ReportViewProps) {
  const rules = rulesWithFindings(score.report.rules)
  return (
    <section id="report" className="report">
      <div className="dials">
        {orderedScores(score.report.scores ?? {}).map(([category, value]) => (
          <figure key={category} className="dial" data-category={category}>
            <ScoreRing score={value} size={72} tone={dialTone(value)} transitionMs={800} />
            <figcaption>{category.charAt(0).toUpperCase() + category.slice(1)}</figcaption>
          </figure>
        ))}
      </div>
      <p className="report-summary">{summaryLine(score)}</p>
      {rules.length === 0 ? (
        <p className="report-empty">{NOTHING_FOUND}</p>
      ) : (
        <>
          <h2 className="report-heading">{findingsHeading(rules)}</h2>
          {rules.map((rule) => (
            <RuleRow key={rule.rule} rule={rule} onOpenFinding={onOpenFinding} />
          ))}
        </>
      )}
    </section>
  )
}
