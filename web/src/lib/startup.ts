export const PICKER_DRAWN = 'tevo:picker-drawn'

let marked = false

/**
 * Marks the moment the picker first drew its recent list; the start-up time is
 * measured to it. Only the first call of a page load counts: coming back to
 * the picker later is not a start.
 */
export function markPickerDrawn(): void {
  if (marked) return
  marked = true
  performance.mark(PICKER_DRAWN)
}
