/** How long the popover waits after the pointer left before it closes. */
export const CLOSE_DELAY_MS = 150

/**
 * When the popover is open. The pointer over the trigger or the popover opens
 * it and leaving both closes it a moment later, so the pointer can cross the
 * gap between them; a click pins it open until clicked again or dismissed.
 */
export interface PopoverControl {
  /** The pointer entered the trigger or the popover. */
  enter(): void
  /** The pointer left the trigger or the popover. */
  leave(): void
  /** The trigger was clicked: pins the popover, or closes a pinned one. */
  toggle(): void
  /** Escape, a click outside, or focus leaving: closes at once, pinned or not. */
  dismiss(): void
  /** Drops a pending close, for when the popover goes away with its trigger. */
  dispose(): void
}

/** Reports every change of openness to `changed`, never the same state twice. */
export function createPopoverControl(changed: (open: boolean) => void): PopoverControl {
  let hovered = false
  let pinned = false
  let open = false
  let closing: ReturnType<typeof setTimeout> | undefined

  function cancelClose() {
    clearTimeout(closing)
    closing = undefined
  }

  function report() {
    const now = hovered || pinned
    if (now === open) return
    open = now
    changed(open)
  }

  return {
    enter() {
      cancelClose()
      hovered = true
      report()
    },
    leave() {
      cancelClose()
      closing = setTimeout(() => {
        closing = undefined
        hovered = false
        report()
      }, CLOSE_DELAY_MS)
    },
    toggle() {
      cancelClose()
      if (pinned) hovered = false
      pinned = !pinned
      report()
    },
    dismiss() {
      cancelClose()
      hovered = false
      pinned = false
      report()
    },
    dispose: cancelClose,
  }
}
