import { useEffect, useRef, useState } from 'react'
import { createRulesEditor, NOT_READ, type RulesEditor, type RulesState } from './rules-editor'

/** The rules of the repository at `path`, read on mount, and the editor that changes them. */
export function useRulesEditor(path: string, onChanged: () => void): { state: RulesState; editor: RulesEditor | null } {
  const [state, setState] = useState<RulesState>(NOT_READ)
  const [editor, setEditor] = useState<RulesEditor | null>(null)
  // The latest callback, so that a new one from the workspace does not restart the editor.
  const changed = useRef(onChanged)
  useEffect(() => {
    changed.current = onChanged
  }, [onChanged])

  useEffect(() => {
    let live = true
    const created = createRulesEditor(
      path,
      () => changed.current(),
      (next) => live && setState(next),
    )
    setState(NOT_READ)
    setEditor(created)
    void created.load()
    return () => {
      live = false
    }
  }, [path])

  return { state, editor }
}
