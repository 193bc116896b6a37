import type { DragEvent } from 'react'
import { CHANGE_MARKS } from './change'
import { badgeText, counted } from './counts'
import { FileIcon } from './FileIcon'
import type { TreeRowItem } from './tree-model'

/** What the tab bar accepts from a dragged tree file. */
export const FILE_DRAG = 'application/tevo-file'

interface TreeRowProps {
  row: TreeRowItem
  open: boolean
  selected: boolean
  onPick: (path: string, folder: boolean) => void
}

/** One folder or file of the tree panel. */
export function TreeRow({ row: { node, depth }, open, selected, onPick }: TreeRowProps) {
  const folder = node.entry === undefined
  const change = folder ? node.rolls : node.entry!.change
  const classes = ['tree-row', selected && 'selected', node.found > 0 && 'has-findings', change === 'deleted' && !folder && 'deleted']

  function drag(event: DragEvent) {
    event.dataTransfer.setData(FILE_DRAG, node.path)
  }

  return (
    <div
      className={classes.filter(Boolean).join(' ')}
      data-path={node.path}
      role="treeitem"
      aria-expanded={folder ? open : undefined}
      aria-selected={selected}
      style={{ paddingLeft: 8 + 13 * depth }}
      draggable={!folder}
      onDragStart={folder ? undefined : drag}
      tabIndex={0}
      onClick={() => onPick(node.path, folder)}
      onKeyDown={(event) => {
        if (event.key !== 'Enter' && event.key !== ' ') return
        event.preventDefault()
        onPick(node.path, folder)
      }}
    >
      {folder ? <span className="tree-twisty">{open ? '▾' : '▸'}</span> : <FileIcon name={node.name} />}
      <span className="tree-name">{node.name}</span>
      {node.found > 0 && (
        <span className="tree-badge" title={counted(node.found, 'finding')}>
          {badgeText(node.found)}
        </span>
      )}
      {change !== 'same' && (
        <span className={`change-glyph change-${change}`} title={CHANGE_MARKS[change].tooltip}>
          {CHANGE_MARKS[change].glyph}
        </span>
      )}
    </div>
  )
}
