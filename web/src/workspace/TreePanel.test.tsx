import { renderToStaticMarkup } from 'react-dom/server'
import { describe, expect, it } from 'vitest'
import type { TreeEntry, TreeListing } from '../lib/tree'
import { TreePanel } from './TreePanel'

function listing(entries: TreeEntry[], head: string | null = 'abcd1234'): TreeListing {
  const count = (change: string) => entries.filter((entry) => entry.change === change).length
  return {
    root: '/home/ada/src/tevo',
    id: 'tree:0123456789abcdef',
    head,
    branch: 'main',
    entries,
    added: count('added'),
    modified: count('modified'),
    deleted: count('deleted'),
    ms: 12,
  }
}

function render(tree: TreeListing, found = new Map<string, number>(), onlyChanged = false) {
  return renderToStaticMarkup(
    <TreePanel listing={tree} found={found} onlyChanged={onlyChanged} onToggleChanged={() => {}} selected={null} onOpen={() => {}} />,
  )
}

const changed = listing([
  { path: 'gone.rs', change: 'deleted' },
  { path: 'new.rs', change: 'added' },
  { path: 'src/lib.rs', change: 'modified' },
])

describe('TreePanel', () => {
  it('heads the panel with the repository, its branch, identity, commit and time', () => {
    const html = render(changed)
    expect(html).toContain('title="/home/ada/src/tevo">tevo<')
    expect(html).toContain('>main<')
    expect(html).toContain('title="the identity of the working tree as it is right now">tree:0123456789abcdef<')
    expect(html).toContain('title="the commit it is compared against"> · at abcd1234<')
    expect(html).toContain('> · 12\u00a0ms<')
  })

  it.each([
    ['nothing changed', listing([{ path: 'a.rs', change: 'same' }]), true, ['clean']],
    ['no commit', listing([{ path: 'a.rs', change: 'same' }], null), true, ['no commit to compare against']],
    ['changes', changed, false, ['+1', '~1', '−1']],
  ])('with %s the toggle is disabled: %s', (_, tree, disabled, summary) => {
    const html = render(tree)
    expect(/id="only-changed"[^>]*disabled/.test(html)).toBe(disabled)
    for (const text of summary) expect(html).toContain(`>${text}<`)
  })

  it('marks rows with their changes, findings and depth', () => {
    const html = render(changed, new Map([['src/lib.rs', 1000]]))
    expect(html).toContain('class="tree-row has-findings" data-path="src"')
    expect(html).toContain('padding-left:8px')
    expect(html).toMatch(/data-path="src"[^]*▸[^]*title="1000 findings">999\+<[^]*title="modified — different bytes than the commit">M</)
    expect(html).toMatch(/class="tree-row deleted" data-path="gone.rs"[^]*title="deleted — in the commit, not on disk">D</)
    expect(html).toMatch(/data-path="new.rs"[^]*title="added — not in the commit">A</)
  })

  it('says so when there is nothing to show', () => {
    expect(render(listing([]))).toContain('Nothing to show.')
  })

  it('names the toggle for what it will do', () => {
    expect(render(changed, new Map(), true)).toContain('>show all<')
    expect(render(changed, new Map(), false)).toContain('>only changed<')
  })
})
