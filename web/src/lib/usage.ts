import { invoke } from '../host'

/** The agent tools whose usage the native side can name. */
export type Provider = 'claude' | 'codex' | 'grok' | 'kimi' | 'gemini'

/** One usage limit of an agent's plan. */
export interface UsageWindow {
  label?: string | null
  /** Share of the window used, meant to lie within 0 and 100. */
  used_percent?: number | null
  /** When the window starts afresh, in seconds since the epoch. */
  resets_at?: number | null
}

/** The plan usage of the agent running in a terminal, as `term_usage` answers it. */
export interface Usage {
  provider: Provider
  /** "cache", "status_line", "unavailable", or another value for a direct reading. */
  source: string
  /** When the figures were read, in seconds since the epoch. */
  observed_at?: number | null
  windows: UsageWindow[]
}

/**
 * The usage of the agent in the foreground of a terminal session; null when
 * no agent runs there. Rejects with the failure text.
 */
export async function termUsage(id: string): Promise<Usage | null> {
  return usageRecord(await invoke<unknown>('term_usage', { id }))
}

/**
 * A usage record as the page can draw it: null for anything that is not an
 * object with a provider and a list of windows; of the windows, only those that are objects.
 */
export function usageRecord(value: unknown): Usage | null {
  if (!isObject(value) || typeof value.provider !== 'string' || !Array.isArray(value.windows)) return null
  return {
    provider: value.provider as Provider,
    source: typeof value.source === 'string' ? value.source : 'unavailable',
    observed_at: typeof value.observed_at === 'number' ? value.observed_at : null,
    windows: value.windows.filter(isObject) as UsageWindow[],
  }
}

function isObject(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value)
}
