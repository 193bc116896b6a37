/** What the content area shows; the first that applies wins. */
export type Content = 'rules' | 'file' | 'report' | 'score-error' | 'reading' | 'waiting'

export interface ContentState {
  rulesShown: boolean
  activeTab: string | null
  scored: boolean
  scoreError: string | null
  scoring: boolean
}

export function contentFor({ rulesShown, activeTab, scored, scoreError, scoring }: ContentState): Content {
  if (rulesShown) return 'rules'
  if (activeTab !== null) return 'file'
  if (scored) return 'report'
  if (scoreError !== null) return 'score-error'
  return scoring ? 'reading' : 'waiting'
}
