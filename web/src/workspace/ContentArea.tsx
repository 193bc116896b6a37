import { lazy, Suspense, useMemo } from 'react'
import type { ScoreResult } from '../lib/score'
import { RulesView } from '../rules/RulesView'
import { contentFor } from './content'
import { findingsOf } from './findings'
import { ReportView } from './ReportView'

// The viewer is large: it loads when the first file opens, not with the page.
const FileView = lazy(() => import('../file-view/FileView').then((module) => ({ default: module.FileView })))

interface ContentAreaProps {
  /** The open repository: the rules view edits its rules, the file view reads its files. */
  path: string
  /** The identity of the tree as listed, which changes whenever the tree does. */
  version: string | null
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
  const findings = useMemo(() => (activeTab === null ? [] : findingsOf(score?.report, activeTab)), [score, activeTab])
  switch (contentFor({ ...props, scored: score !== null })) {
    case 'rules':
      return <RulesView path={props.path} onChanged={props.onRulesChanged} />
    case 'file':
      return (
        <Suspense fallback={<p className="content-message">reading…</p>}>
          <FileView root={props.path} path={activeTab!} version={props.version ?? ''} findings={findings} line={line} />
        </Suspense>
      )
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
