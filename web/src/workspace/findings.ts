import type { Finding, Report } from '../lib/score'

/** How many listed findings each file has, over every rule of the report. */
export function findingsPerFile(report: Report | undefined): Map<string, number> {
  const counts = new Map<string, number>()
  for (const rule of report?.rules ?? [])
    for (const finding of rule.findings) counts.set(finding.file, (counts.get(finding.file) ?? 0) + 1)
  return counts
}

/** A finding with the rule that made it. */
export type FileFinding = Finding & { rule: string }

/** The listed findings of one file, over every rule, by line. */
export function findingsOf(report: Report | undefined, file: string): FileFinding[] {
  return (report?.rules ?? [])
    .flatMap((rule) => rule.findings.filter((finding) => finding.file === file).map((finding) => ({ ...finding, rule: rule.rule })))
    .sort((a, b) => a.line - b.line)
}
