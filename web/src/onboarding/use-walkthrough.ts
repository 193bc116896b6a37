import { useEffect, useRef, useState } from 'react'
import type { Settings } from '../lib/settings'
import { createWalkthrough, walkStart, type Walkthrough, type WalkState } from './walkthrough'

/** The walk-through over the settings read at start; `onFinish` gets the record it saved. */
export function useWalkthrough(settings: Settings, onFinish: (settings: Settings) => void): { state: WalkState; walk: Walkthrough } {
  // The latest callback, so a new one from the root does not restart the walk-through.
  const finished = useRef(onFinish)
  useEffect(() => {
    finished.current = onFinish
  }, [onFinish])

  const [walk] = useState(() => createWalkthrough(walkStart(settings, preferredLanguages()), (saved) => finished.current(saved)))
  const [state, setState] = useState(walk.state)

  useEffect(() => {
    const stop = walk.subscribe(setState)
    setState(walk.state())
    void walk.begin()
    return stop
  }, [walk])

  return { state, walk }
}

function preferredLanguages(): readonly string[] {
  return typeof navigator === 'undefined' ? [] : (navigator.languages ?? [navigator.language])
}
