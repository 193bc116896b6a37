import { useEffect, useRef, type DragEvent, type MouseEvent } from 'react'
import { FileIcon } from './FileIcon'
import type { Tabs } from './tabs'
import { FILE_DRAG } from './TreeRow'
import './tab-bar.css'

/** What a tab dragged within the bar carries: its index. */
const TAB_DRAG = 'application/tevo-tab'

interface TabBarProps {
  tabs: Tabs
  /** Listed findings per file, to mark the tabs that have some. */
  found: ReadonlyMap<string, number>
  onPick: (path: string) => void
  onClose: (path: string) => void
  onMove: (from: number, to: number) => void
  onDropFile: (path: string) => void
}

/** The open files, in order; files dragged from the tree are appended. */
export function TabBar({ tabs, found, onPick, onClose, onMove, onDropFile }: TabBarProps) {
  const bar = useRef<HTMLDivElement>(null)

  useEffect(() => {
    const tab = bar.current?.querySelector<HTMLElement>('.tab.active')
    if (bar.current && tab) revealWithMargin(bar.current, tab)
  }, [tabs])

  function dropOnBar(event: DragEvent) {
    const path = event.dataTransfer.getData(FILE_DRAG)
    if (!path) return
    event.preventDefault()
    onDropFile(path)
  }

  function dropOnTab(event: DragEvent, to: number) {
    const from = event.dataTransfer.getData(TAB_DRAG)
    if (from === '') return
    event.preventDefault()
    event.stopPropagation()
    onMove(Number(from), to)
  }

  return (
    <div className="tab-bar" role="tablist" ref={bar} onDragOver={(event) => event.preventDefault()} onDrop={dropOnBar}>
      {tabs.paths.map((path, index) => {
        const name = path.split('/').at(-1) ?? path
        const closeOnMiddle = (event: MouseEvent) => event.button === 1 && onClose(path)
        const classes = ['tab', path === tabs.active && 'active', (found.get(path) ?? 0) > 0 && 'has-findings']
        return (
          <div
            key={path}
            className={classes.filter(Boolean).join(' ')}
            data-path={path}
            role="tab"
            aria-selected={path === tabs.active}
            title={path}
            draggable
            onDragStart={(event) => event.dataTransfer.setData(TAB_DRAG, String(index))}
            onDrop={(event) => dropOnTab(event, index)}
            onClick={() => onPick(path)}
            onAuxClick={closeOnMiddle}
          >
            <FileIcon name={name} />
            <span className="tab-name">{name}</span>
            <button
              className="tab-close"
              aria-label={`Close ${name}`}
              onClick={(event) => {
                event.stopPropagation()
                onClose(path)
              }}
            >
              ×
            </button>
          </div>
        )
      })}
    </div>
  )
}

const MARGIN = 12

function revealWithMargin(bar: HTMLElement, tab: HTMLElement) {
  const left = tab.offsetLeft - bar.offsetLeft
  if (left - MARGIN < bar.scrollLeft) bar.scrollLeft = left - MARGIN
  else if (left + tab.offsetWidth + MARGIN > bar.scrollLeft + bar.clientWidth)
    bar.scrollLeft = left + tab.offsetWidth + MARGIN - bar.clientWidth
}
