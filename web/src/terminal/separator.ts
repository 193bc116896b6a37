export type Dock = 'bottom' | 'right'

/** The panel's size at the start, per dock: its height at the bottom, its width on the right. */
export const START_SIZE: Record<Dock, number> = { bottom: 280, right: 460 }

const SMALLEST: Record<Dock, number> = { bottom: 140, right: 240 }
/** The content keeps at least this much of the area. */
const CONTENT_KEEPS = 160
/** The area's size assumed before it has been measured. */
const UNMEASURED = 800

/** A panel size kept within its dock's smallest and what the area leaves beside the content. */
export function clampSize(size: number, dock: Dock, area: number | null): number {
  return Math.max(SMALLEST[dock], Math.min(size, (area ?? UNMEASURED) - CONTENT_KEEPS))
}

/** How an arrow key on the separator changes the size: up or left grows the panel by 20 px. */
export function arrowStep(key: string, dock: Dock): number {
  const grow = dock === 'bottom' ? 'ArrowUp' : 'ArrowLeft'
  const shrink = dock === 'bottom' ? 'ArrowDown' : 'ArrowRight'
  return key === grow ? 20 : key === shrink ? -20 : 0
}
