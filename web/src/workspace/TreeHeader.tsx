import type { TreeListing } from '../lib/tree'
import { changeSummary, hasChanges } from './change-summary'

interface TreeHeaderProps {
  listing: TreeListing
  onlyChanged: boolean
  onToggle: () => void
}

/** The repository, its tree identity and commit, and what changed against it. */
export function TreeHeader({ listing, onlyChanged, onToggle }: TreeHeaderProps) {
  const name = listing.root.split('/').filter(Boolean).at(-1) ?? listing.root
  return (
    <header className="tree-header">
      <div className="tree-title">
        <span className="tree-root" title={listing.root}>
          {name}
        </span>
        {listing.branch && <span className="tree-branch">{listing.branch}</span>}
      </div>
      <div className="tree-identity">
        <span title="the identity of the working tree as it is right now">{listing.id}</span>
        {listing.head && <span title="the commit it is compared against">{` · at ${listing.head}`}</span>}
        {/* A long identity wraps between its parts, never inside "12 ms". */}
        <span>{` · ${listing.ms}\u00a0ms`}</span>
      </div>
      <div className="tree-changes">
        {changeSummary(listing).map((part) => (
          <span key={part.tone} className={`summary-${part.tone}`}>
            {part.text}
          </span>
        ))}
        <button id="only-changed" className="plain-button" disabled={!hasChanges(listing)} onClick={onToggle}>
          {onlyChanged ? 'show all' : 'only changed'}
        </button>
      </div>
    </header>
  )
}
