import type { Change } from '../lib/tree'

const STRENGTH: Record<Change, number> = { same: 0, deleted: 1, added: 2, modified: 3 }

/** The stronger of two changes: "same" < "deleted" < "added" < "modified". */
export function strongerChange(a: Change, b: Change): Change {
  return STRENGTH[b] > STRENGTH[a] ? b : a
}

/** The letter a change is marked with and what it means; nothing for "same". */
export const CHANGE_MARKS: Record<Exclude<Change, 'same'>, { glyph: string; tooltip: string }> = {
  added: { glyph: 'A', tooltip: 'added — not in the commit' },
  modified: { glyph: 'M', tooltip: 'modified — different bytes than the commit' },
  deleted: { glyph: 'D', tooltip: 'deleted — in the commit, not on disk' },
}
