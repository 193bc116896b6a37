import type { ScoreResult } from '../lib/score'
import { RulesView } from '../rules/RulesView'
import { contentFor } from './content'
import { FilePlaceholder } from './FilePlaceholder'
import { findingsOf } from './findings'
import { ReportView } from './ReportView'

interface ContentAreaProps {
  /** The open repository, whose rules the rules view edits. */
  path: string
  rulesShown: boolean
  activeTab: string | null
  /** The line of the active file to bring into view. */
  line: number | null
  score: ScoreResult | null
  scoreError: string | null
  scoring: boolean
  onOpenFinding: (file: string, line: number) => void
  onRetry: () => void
  /** Told after a rule was saved, for the tree to be scored again. */
  onRulesChanged: () => void
}

/** The rules, the open file, the report, or what is still on its way. */
export function ContentArea(props: ContentAreaProps) {
  const { activeTab, line, score, scoreError } = props
  switch (contentFor({ ...props, scored: score !== null })) {
    case 'rules':
      return <RulesView path={props.path} onChanged={props.onRulesChanged} />
    case 'file':
      // The read-only file view is built separately; this keeps its place.
      return <FilePlaceholder path={activeTab!} line={line} findings={findingsOf(score?.report, activeTab!)} />
    case 'report':
      return <ReportView score={score!} onOpenFinding={props.onOpenFinding} />
    case 'score-error':
      return (
        <section className="content-message" role="alert">
          <p className="score-error">{scoreError}</p>
          <button className="plain-button link" onClick={props.onRetry}>
            try again
          </button>
        </section>
      )
    case 'reading':
      return <p className="content-message">reading the code…</p>
    case 'waiting':
      return <p className="content-message">waiting for the tree…</p>
  }
}
