import type { ScoreResult } from '../lib/score'
import { contentFor } from './content'
import { FilePlaceholder } from './FilePlaceholder'
import { findingsOf } from './findings'
import { ReportView } from './ReportView'

interface ContentAreaProps {
  rulesShown: boolean
  activeTab: string | null
  /** The line of the active file to bring into view. */
  line: number | null
  score: ScoreResult | null
  scoreError: string | null
  scoring: boolean
  onOpenFinding: (file: string, line: number) => void
  onRetry: () => void
}

/** The rules, the open file, the report, or what is still on its way. */
export function ContentArea(props: ContentAreaProps) {
  const { activeTab, line, score, scoreError } = props
  switch (contentFor({ ...props, scored: score !== null })) {
    case 'rules':
      // The rules view is built separately; this keeps its place.
      return (
        <section id="rules-view" className="content-placeholder">
          <h2>Rules</h2>
        </section>
      )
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
