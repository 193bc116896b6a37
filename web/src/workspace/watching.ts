import { listen } from '../host'
import { TREE_CHANGED, unwatchTree, watchTree, type TreeChanged } from '../lib/watch'

// Every start and stop of every workspace runs on this one chain, so a stop
// never lands between another watch's subscription and its watch_tree call.
let chain: Promise<void> = Promise.resolve()
let stopActive: (() => Promise<void>) | null = null

function enqueue(step: () => Promise<void>): Promise<void> {
  chain = chain.then(step)
  return chain
}

/**
 * Watches a tree and calls `changed` for each change event about this root.
 * Starting stops the previous watch. Answers the function that stops this one;
 * failures are logged, never thrown.
 */
export function startWatching(path: string, changed: () => void): () => Promise<void> {
  let unlisten: (() => void) | null = null
  let watching = false

  async function stop() {
    if (stopActive !== stop) return
    stopActive = null
    unlisten?.()
    if (!watching) return
    try {
      await unwatchTree()
    } catch (error) {
      console.error('Could not stop watching the tree:', error)
    }
  }

  enqueue(async () => {
    await stopActive?.()
    stopActive = stop
    unlisten = listen<TreeChanged>(TREE_CHANGED, (payload) => {
      if (payload?.root === path) changed()
    })
    try {
      await watchTree(path)
      watching = true
    } catch (error) {
      console.error('Could not watch the tree:', error)
    }
  })
  return () => enqueue(stop)
}
