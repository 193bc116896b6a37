import { invoke } from '../host'

/** How a file differs from the commit the tree is compared against. */
export type Change = 'same' | 'added' | 'modified' | 'deleted'

export interface TreeEntry {
  /** Relative to the root, "/"-separated. */
  path: string
  change: Change
}

/** A listing of the working tree's source files, as `scan_tree` answers it. */
export interface TreeListing {
  root: string
  /** The identity of the working tree as it is right now. */
  id: string
  head: string | null
  branch: string | null
  entries: TreeEntry[]
  added: number
  modified: number
  deleted: number
  ms: number
}

/**
 * Lists the tree; `fresh` drops the native side's caches first. Rejects with
 * the failure text; outside the app with the reason there is nothing to list.
 */
export function scanTree(path: string, fresh: boolean): Promise<TreeListing> {
  return invoke<TreeListing>('scan_tree', { path, fresh })
}
