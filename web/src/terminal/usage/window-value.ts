import type { Tone } from '../../lib/score-tone'
import type { UsageWindow } from '../../lib/usage'

/** A window that has a value to show, with that value. */
export interface Valued {
  window: UsageWindow
  value: number
}

/** Whether a moment is a real time, in seconds since the epoch. */
export function isTime(value: unknown): value is number {
  return typeof value === 'number' && Number.isFinite(value)
}

/** Whether the window has started afresh since its figures were read. */
export function hasReset(window: UsageWindow, now: number): boolean {
  return isTime(window.resets_at) && window.resets_at <= now
}

/**
 * The share of a window used, 0 to 100; null when the figure is missing or
 * not a share, or when the window reset since, which makes the figure stale.
 */
export function windowValue(window: UsageWindow, now: number): number | null {
  const used = window.used_percent
  if (typeof used !== 'number' || !Number.isFinite(used) || used < 0 || used > 100) return null
  return hasReset(window, now) ? null : used
}

/** The window with the largest value, the first of equals; null when none has one. */
export function largestWindow(windows: readonly UsageWindow[], now: number): Valued | null {
  let largest: Valued | null = null
  for (const window of windows) {
    const value = windowValue(window, now)
    if (value !== null && (largest === null || value > largest.value)) largest = { window, value }
  }
  return largest
}

/** Green while most of the window is left, yellow from 70, red from 90. */
export function usageTone(value: number): Tone {
  if (value >= 90) return 'red'
  if (value >= 70) return 'yellow'
  return 'green'
}
