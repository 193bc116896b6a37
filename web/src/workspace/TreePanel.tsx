import { useEffect, useMemo, useRef, useState } from 'react'
import type { TreeListing } from '../lib/tree'
import { TreeHeader } from './TreeHeader'
import { ancestors, buildTree, foldersAbove, shownEntries, visibleRows } from './tree-model'
import { TreeRow } from './TreeRow'
import './tree-panel.css'

interface TreePanelProps {
  listing: TreeListing
  /** Listed findings per file. */
  found: ReadonlyMap<string, number>
  onlyChanged: boolean
  onToggleChanged: () => void
  /** The file shown, revealed in the panel. */
  selected: string | null
  onOpen: (path: string) => void
}

/** The working tree with its changes and findings, 300 px at the left. */
export function TreePanel({ listing, found, onlyChanged, onToggleChanged, selected, onOpen }: TreePanelProps) {
  const [open, setOpen] = useState<ReadonlySet<string>>(new Set())
  const shown = useMemo(() => shownEntries(listing.entries, onlyChanged), [listing.entries, onlyChanged])
  const tree = useMemo(() => buildTree(shown, found), [shown, found])
  const list = useRef<HTMLDivElement>(null)

  useEffect(() => {
    if (onlyChanged) setOpen((folders) => new Set([...folders, ...foldersAbove(shown)]))
  }, [onlyChanged, shown])

  useEffect(() => {
    if (selected) setOpen((folders) => new Set([...folders, ...ancestors(selected)]))
  }, [selected])

  useEffect(() => {
    if (selected) scrollToMiddle(list.current, selected)
  }, [selected, open])

  function pick(path: string, folder: boolean) {
    if (!folder) return onOpen(path)
    setOpen((folders) => {
      const next = new Set(folders)
      if (!next.delete(path)) next.add(path)
      return next
    })
  }

  const rows = visibleRows(tree, open)
  return (
    <nav id="tree" className="tree-panel">
      <TreeHeader listing={listing} onlyChanged={onlyChanged} onToggle={onToggleChanged} />
      <div className="tree-rows" role="tree" ref={list}>
        {rows.length === 0 && <p className="tree-empty">Nothing to show.</p>}
        {rows.map((row) => (
          <TreeRow key={row.node.path} row={row} open={open.has(row.node.path)} selected={row.node.path === selected} onPick={pick} />
        ))}
      </div>
    </nav>
  )
}

// Only a row out of view moves, so picking a visible file never jumps the list.
function scrollToMiddle(list: HTMLElement | null, path: string) {
  const row = list && [...list.querySelectorAll<HTMLElement>('.tree-row')].find((item) => item.dataset.path === path)
  if (!list || !row) return
  const top = row.offsetTop - list.offsetTop
  if (top >= list.scrollTop && top + row.offsetHeight <= list.scrollTop + list.clientHeight) return
  list.scrollTop = top - (list.clientHeight - row.offsetHeight) / 2
}
