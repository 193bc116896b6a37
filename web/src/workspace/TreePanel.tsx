import { useEffect, useLayoutEffect, useMemo, useRef, useState } from 'react'
import type { TreeListing } from '../lib/tree'
import { ROW_HEIGHT, rowWindow, scrollStep, scrollToShow } from './row-window'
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
  // What part of the list is in view; only those rows are drawn, so a tree of thousands of
  // files scrolls as lightly as a short one. Before the first layout, assume a tall panel.
  const [view, setView] = useState({ top: 0, height: 1000 })

  useEffect(() => {
    if (onlyChanged) setOpen((folders) => new Set([...folders, ...foldersAbove(shown)]))
  }, [onlyChanged, shown])

  useEffect(() => {
    if (selected) setOpen((folders) => new Set([...folders, ...ancestors(selected)]))
  }, [selected])

  useLayoutEffect(() => {
    const element = list.current
    if (!element) return
    const measure = () => {
      const [top, height] = [scrollStep(element.scrollTop), element.clientHeight]
      setView((view) => (view.top === top && view.height === height ? view : { top, height }))
    }
    measure()
    const resized = new ResizeObserver(measure)
    resized.observe(element)
    element.addEventListener('scroll', measure, { passive: true })
    return () => {
      resized.disconnect()
      element.removeEventListener('scroll', measure)
    }
  }, [])

  function pick(path: string, folder: boolean) {
    if (!folder) return onOpen(path)
    setOpen((folders) => {
      const next = new Set(folders)
      if (!next.delete(path)) next.add(path)
      return next
    })
  }

  const rows = useMemo(() => visibleRows(tree, open), [tree, open])

  // A newly selected file is brought into view once its row exists (its folders may open
  // first); after that the list stays where the person scrolls it, whatever opens above.
  const reveal = useRef<string | null>(null)
  useEffect(() => {
    reveal.current = selected
  }, [selected])
  useEffect(() => {
    const element = list.current
    const index = reveal.current === null ? -1 : rows.findIndex((row) => row.node.path === reveal.current)
    if (!element || index < 0) return
    reveal.current = null
    // Only a row out of view moves, so picking a visible file never jumps the list.
    const scroll = scrollToShow(index, element.scrollTop, element.clientHeight)
    if (scroll !== null) element.scrollTop = scroll
  }, [rows, selected])

  const { first, last } = rowWindow(rows.length, view.top, view.height)
  return (
    <nav id="tree" className="tree-panel">
      <TreeHeader listing={listing} onlyChanged={onlyChanged} onToggle={onToggleChanged} />
      <div className="tree-rows" role="tree" ref={list}>
        {rows.length === 0 && <p className="tree-empty">Nothing to show.</p>}
        <div style={{ height: first * ROW_HEIGHT }} />
        {rows.slice(first, last).map((row) => (
          <TreeRow key={row.node.path} row={row} open={open.has(row.node.path)} selected={row.node.path === selected} onPick={pick} />
        ))}
        <div style={{ height: (rows.length - last) * ROW_HEIGHT }} />
      </div>
    </nav>
  )
}
