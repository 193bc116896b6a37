import { useEffect, useRef } from 'react'

// Moments the page marks on its performance timeline, so a test or a benchmark driving the
// real app can read how long starting and opening took.
export const PICKER_DRAWN = 'tevo:picker-drawn'
export const WORKSPACE_OPENED = 'tevo:workspace-opened'
export const TREE_DRAWN = 'tevo:tree-drawn'
export const REPORT_DRAWN = 'tevo:report-drawn'

let pickerMarked = false

/**
 * Marks the moment the picker first drew its recent list; the start-up time is
 * measured to it. Only the first call of a page load counts: coming back to
 * the picker later is not a start.
 */
export function markPickerDrawn(): void {
  if (pickerMarked) return
  pickerMarked = true
  performance.mark(PICKER_DRAWN)
}

/** Marks `name` the first time `shown` is true while the calling component lives. */
export function useMarkOnce(shown: boolean, name: string): void {
  const marked = useRef(false)
  useEffect(() => {
    if (!shown || marked.current) return
    marked.current = true
    performance.mark(name)
  }, [shown, name])
}
