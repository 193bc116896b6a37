import type { TreeListing } from '../lib/tree'

/** A piece of the change summary and the colour it is drawn in. */
export interface SummaryPart {
  text: string
  tone: 'added' | 'modified' | 'deleted' | 'quiet'
}

/** "+2 ~1 −1" for the non-zero counts; with none, "clean" or why nothing compares. */
export function changeSummary({ added, modified, deleted, head }: TreeListing): SummaryPart[] {
  if (added + modified + deleted === 0) return [{ text: head ? 'clean' : 'no commit to compare against', tone: 'quiet' }]
  const parts: SummaryPart[] = []
  if (added) parts.push({ text: `+${added}`, tone: 'added' })
  if (modified) parts.push({ text: `~${modified}`, tone: 'modified' })
  if (deleted) parts.push({ text: `−${deleted}`, tone: 'deleted' })
  return parts
}

/** Whether anything changed, so that showing only the changes means something. */
export function hasChanges({ added, modified, deleted }: TreeListing): boolean {
  return added + modified + deleted > 0
}
