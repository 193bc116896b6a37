import type { Usage, UsageWindow } from '../../lib/usage'
import { duration } from './duration'
import { hasReset, isTime, largestWindow } from './window-value'

const NAMES: Record<string, string> = {
  claude: 'Claude',
  codex: 'Codex',
  grok: 'Grok',
  kimi: 'Kimi',
  gemini: 'Gemini',
}

const SOURCES: Record<string, string> = {
  cache: 'Cached',
  status_line: 'Status line',
}

// Halves round away from zero on the decimal the person sees (55.55 reads 55.6).
const ONE_DECIMAL = new Intl.NumberFormat('en', { maximumFractionDigits: 1, useGrouping: false })

/** The agent's name as people know it; an unknown provider by its own text. */
export function providerName(provider: string): string {
  return NAMES[provider] ?? provider
}

/** A share with at most one decimal: "55.6%", "100%". */
export function percent(value: number): string {
  return `${ONE_DECIMAL.format(value)}%`
}

/** What the ring says of itself: "Claude plan usage: 64% Weekly" when a window has a value. */
export function ringLabel(usage: Usage, now: number): string {
  const title = `${providerName(usage.provider)} plan usage`
  const largest = largestWindow(usage.windows, now)
  if (!largest) return title
  const label = windowLabel(largest.window)
  return `${title}: ${percent(largest.value)}${label ? ` ${label}` : ''}`
}

/**
 * Where the figures come from and how old they are, "Cached · 5m ago"; null
 * when nothing was read or the time of reading is unknown.
 */
export function ageLine(usage: Usage, now: number): string | null {
  if (usage.source === 'unavailable' || !isTime(usage.observed_at)) return null
  const elapsed = now - usage.observed_at
  const age = elapsed < 60 ? 'just now' : `${duration(elapsed)} ago`
  return `${SOURCES[usage.source] ?? 'Last reading'} · ${age}`
}

/** When the window starts afresh, as far as it is known. */
export function resetText(window: UsageWindow, now: number): string {
  if (hasReset(window, now)) return 'Reset since last reading'
  if (isTime(window.resets_at)) return `Resets in ${duration(window.resets_at - now)}`
  return 'Reset time unavailable'
}

/** The window's name, trimmed; empty when it has none. */
export function windowLabel(window: UsageWindow): string {
  return typeof window.label === 'string' ? window.label.trim() : ''
}

/** Said in place of the windows when the agent gives none. */
export function noUsageText(provider: string): string {
  return `Usage not available from ${providerName(provider)}.`
}
