/** The tree's rows are all this tall, so which rows are in view follows from the scroll. */
export const ROW_HEIGHT = 22

/** Rows drawn beyond each edge of the view, so a fast scroll never shows a gap. */
const OVERSCAN = 12

/**
 * The scroll position the panel draws for, in steps of 8 rows: the drawn rows change only
 * when a scroll crosses a step, not on every frame of it. The rows drawn beyond the view
 * cover the rest of the step.
 */
export function scrollStep(top: number): number {
  const step = 8 * ROW_HEIGHT
  return Math.floor(top / step) * step
}

/** The rows to draw, first to last (exclusive), for a list scrolled to `top` showing `height` pixels. */
export function rowWindow(count: number, scrolled: number, height: number): { first: number; last: number } {
  // A list that just shrank may still report a scroll beyond its new end.
  const top = Math.min(scrolled, Math.max(0, count * ROW_HEIGHT - height))
  const first = Math.max(0, Math.floor(top / ROW_HEIGHT) - OVERSCAN)
  const last = Math.min(count, Math.ceil((top + height) / ROW_HEIGHT) + OVERSCAN)
  return { first, last: Math.max(first, last) }
}

/**
 * Where to scroll a list so that row `index` sits in its middle, or null when the row is
 * already in full view and the list should stay where it is.
 */
export function scrollToShow(index: number, top: number, height: number): number | null {
  const rowTop = index * ROW_HEIGHT
  if (rowTop >= top && rowTop + ROW_HEIGHT <= top + height) return null
  return Math.max(0, rowTop - (height - ROW_HEIGHT) / 2)
}
