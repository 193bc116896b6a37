import { expect, it } from 'vitest'
import type { TreeListing } from '../lib/tree'
import { changeSummary, hasChanges } from './change-summary'

function listing(added: number, modified: number, deleted: number, head: string | null = 'abcd1234'): TreeListing {
  return { root: '/src/a', id: 'tree:1', head, branch: 'main', entries: [], added, modified, deleted, ms: 3 }
}

it.each([
  ['clean', listing(0, 0, 0), ['clean'], false],
  ['no commit', listing(0, 0, 0, null), ['no commit to compare against'], false],
  ['every kind', listing(2, 1, 3), ['+2', '~1', '−3'], true],
  ['only modified', listing(0, 4, 0), ['~4'], true],
])('%s', (_, tree, texts, changed) => {
  expect(changeSummary(tree).map((part) => part.text)).toEqual(texts)
  expect(hasChanges(tree)).toBe(changed)
})
