import { hasHost, invoke } from '../host'
import type { ThemeChoice } from './theme'

/** The settings record as the native side keeps it. */
export interface Settings {
  theme: ThemeChoice
  /** Re-scan when the tree changes. */
  watch: boolean
  only_changed: boolean
  /** The walk-through was finished. */
  onboarded: boolean
  /** Language code of the greeting. */
  language: string
  /** Agent commands configured for MCP. */
  mcp: string[]
  terminal_dock: 'bottom' | 'right'
}

/** A fresh record of the defaults, safe to change. */
export function defaultSettings(): Settings {
  return {
    theme: 'system',
    watch: true,
    only_changed: false,
    onboarded: false,
    language: 'en',
    mcp: [],
    terminal_dock: 'bottom',
  }
}

/**
 * Reads the settings; fields the native side leaves out take their defaults and
 * fields it adds are kept, so a save writes them back. Outside the app: the
 * defaults. Rejects with the failure text when the read fails.
 */
export async function readSettings(): Promise<Settings> {
  if (!hasHost()) return defaultSettings()
  return { ...defaultSettings(), ...(await invoke<Partial<Settings> | null>('settings')) }
}

/** Stores the whole record (the one last read, with one field changed). Outside the app: nothing. */
export async function saveSettings(settings: Settings): Promise<void> {
  if (!hasHost()) return
  await invoke<unknown>('save_settings', { settings })
}
