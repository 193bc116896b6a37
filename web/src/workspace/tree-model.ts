import type { Change, TreeEntry } from '../lib/tree'
import { strongerChange } from './change'

/** A folder or file of the tree panel. */
export interface TreeNode {
  name: string
  /** Relative to the root; "" for the root itself. */
  path: string
  /** Sub-folders first, then files, each in locale order of their names. */
  children: TreeNode[]
  /** The strongest change at or below this node. */
  rolls: Change
  /** The findings of every file at or below this node. */
  found: number
  /** Present on files only. */
  entry?: TreeEntry
}

interface Building extends Omit<TreeNode, 'children'> {
  byName: Map<string, Building>
}

/** The tree of the entries, with changes rolled up and findings summed per folder. */
export function buildTree(entries: readonly TreeEntry[], found: ReadonlyMap<string, number>): TreeNode {
  const root = building('', '')
  for (const entry of entries) {
    const count = found.get(entry.path) ?? 0
    let node = root
    node.rolls = strongerChange(node.rolls, entry.change)
    node.found += count
    for (const name of entry.path.split('/')) {
      const path = node.path === '' ? name : `${node.path}/${name}`
      let child = node.byName.get(name)
      if (!child) node.byName.set(name, (child = building(name, path)))
      child.rolls = strongerChange(child.rolls, entry.change)
      child.found += count
      node = child
    }
    node.entry = entry
  }
  return finish(root)
}

function building(name: string, path: string): Building {
  return { name, path, rolls: 'same', found: 0, byName: new Map() }
}

const collator = new Intl.Collator()

function finish({ byName, ...node }: Building): TreeNode {
  const children = [...byName.values()].map(finish).sort(
    (a, b) => Number(a.entry !== undefined) - Number(b.entry !== undefined) || collator.compare(a.name, b.name),
  )
  return { ...node, children }
}

/** The entries to list: all of them, or only those that changed. */
export function shownEntries(entries: readonly TreeEntry[], onlyChanged: boolean): readonly TreeEntry[] {
  return onlyChanged ? entries.filter((entry) => entry.change !== 'same') : entries
}

/** The folders above a path, outermost first: "a/b/c.rs" gives "a" and "a/b". */
export function ancestors(path: string): string[] {
  const names = path.split('/').slice(0, -1)
  return names.map((_, index) => names.slice(0, index + 1).join('/'))
}

/** Every folder on the way to any of the entries, for opening them all while filtering. */
export function foldersAbove(entries: readonly TreeEntry[]): Set<string> {
  return new Set(entries.flatMap((entry) => ancestors(entry.path)))
}

/** A node as a row of the panel, with how deep it sits. */
export interface TreeRowItem {
  node: TreeNode
  depth: number
}

/** The rows to draw: every child of the root, and the children of every open folder below. */
export function visibleRows(root: TreeNode, open: ReadonlySet<string>): TreeRowItem[] {
  const rows: TreeRowItem[] = []
  const walk = (node: TreeNode, depth: number) => {
    for (const child of node.children) {
      rows.push({ node: child, depth })
      if (!child.entry && open.has(child.path)) walk(child, depth + 1)
    }
  }
  walk(root, 0)
  return rows
}
