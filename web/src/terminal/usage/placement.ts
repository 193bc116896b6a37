/** The part of the trigger's box the popover is placed by, in viewport pixels. */
export interface TriggerBox {
  left: number
  width: number
  top: number
}

/** Where the popover goes: `bottom` measured up from the window's lower edge. */
export interface Placement {
  left: number
  bottom: number
  width: number
}

const GAP = 6
const MARGIN = 8
const WIDEST = 280

/**
 * Centres the popover over the trigger, 6 px above it, at most 280 px wide and
 * never closer than 8 px to either side of the window. Placing by its bottom
 * edge means the popover's own height never needs measuring.
 */
export function placePopover(trigger: TriggerBox, windowWidth: number, windowHeight: number): Placement {
  const width = Math.max(0, Math.min(WIDEST, windowWidth - 2 * MARGIN))
  const centred = trigger.left + trigger.width / 2 - width / 2
  const left = Math.max(MARGIN, Math.min(centred, windowWidth - MARGIN - width))
  return { left, bottom: windowHeight - trigger.top + GAP, width }
}
