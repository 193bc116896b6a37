/** The part of the trigger's box the popover is placed by, in viewport pixels. */
export interface TriggerBox {
  left: number
  width: number
  top: number
  bottom: number
}

/**
 * Where the popover goes: above the trigger by `bottom`, measured up from the window's lower
 * edge, or below it by `top`, measured down from the window's upper edge.
 */
export type Placement = { left: number; width: number } & ({ bottom: number } | { top: number })

const GAP = 6
const MARGIN = 8
const WIDEST = 280

/**
 * Centres the popover on the trigger, 6 px above it, at most 280 px wide and never closer
 * than 8 px to either side of the window. A trigger nearer the top of the window than its
 * bottom (the panel docked on the right has its header there) gets the popover 6 px below
 * it instead, where it can be seen. Placing by the edge next to the trigger means the
 * popover's own height never needs measuring.
 */
export function placePopover(trigger: TriggerBox, windowWidth: number, windowHeight: number): Placement {
  const width = Math.max(0, Math.min(WIDEST, windowWidth - 2 * MARGIN))
  const centred = trigger.left + trigger.width / 2 - width / 2
  const left = Math.max(MARGIN, Math.min(centred, windowWidth - MARGIN - width))
  if (trigger.top < windowHeight - trigger.bottom) return { left, top: trigger.bottom + GAP, width }
  return { left, bottom: windowHeight - trigger.top + GAP, width }
}
