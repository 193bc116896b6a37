import { hasHost, invoke } from '../host'

/** The native event sent after a watched tree changed and went quiet. */
export const TREE_CHANGED = 'tree:changed'

/** The payload of TREE_CHANGED: the root exactly as given to watchTree. */
export interface TreeChanged {
  root: string
}

/** Asks the native side to watch one tree, ending any earlier watch. Outside the app: nothing. */
export async function watchTree(path: string): Promise<void> {
  if (!hasHost()) return
  await invoke<unknown>('watch_tree', { path })
}

/** Ends the watch, if any. Outside the app: nothing. */
export async function unwatchTree(): Promise<void> {
  if (!hasHost()) return
  await invoke<unknown>('unwatch_tree')
}
