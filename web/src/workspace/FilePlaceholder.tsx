import type { Finding } from '../lib/score'

interface FilePlaceholderProps {
  path: string
  /** The line to reveal, if any. */
  line: number | null
  findings: readonly Finding[]
}

/** Holds the file view's place: the file, the line asked for, and the file's findings by line. */
export function FilePlaceholder({ path, line, findings }: FilePlaceholderProps) {
  return (
    <section className="file-view content-placeholder" data-path={path} data-line={line ?? undefined}>
      <p className="file-view-path">{line ? `${path}:${line}` : path}</p>
      <ul className="file-findings">
        {findings.map((finding, index) => (
          <li key={index} className={finding.line === line ? 'revealed' : undefined}>
            <span className="finding-place">{finding.line}</span> {finding.what}
          </li>
        ))}
      </ul>
    </section>
  )
}
