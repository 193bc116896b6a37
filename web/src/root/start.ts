import { defaultSettings, readSettings, type Settings } from '../lib/settings'
import { applyTheme, themeChoice } from '../lib/theme'
import type { Opening } from '../picker/opening'

/** What the page learnt at start: the settings in force and whether to walk the person through. */
export interface Start {
  settings: Settings
  walkthrough: boolean
}

export type Screen =
  | { kind: 'blank' }
  | { kind: 'walkthrough'; settings: Settings }
  | { kind: 'picker'; settings: Settings }
  | { kind: 'workspace'; opening: Opening }

/**
 * Reads the settings and applies their theme. Settings that cannot be read
 * leave the theme the head script applied and count as onboarded: a broken
 * store must not trap anyone in the walk-through.
 */
export async function start(): Promise<Start> {
  try {
    const settings = await readSettings()
    applyTheme(themeChoice(settings.theme))
    return { settings, walkthrough: !settings.onboarded }
  } catch {
    return { settings: { ...defaultSettings(), onboarded: true }, walkthrough: false }
  }
}

/**
 * The screen to show: an empty page until started, the walk-through while it
 * is due, then the open repository, else the picker.
 */
export function screenFor(started: Start | null, opened: Opening | null): Screen {
  if (!started) return { kind: 'blank' }
  if (started.walkthrough) return { kind: 'walkthrough', settings: started.settings }
  if (opened) return { kind: 'workspace', opening: opened }
  return { kind: 'picker', settings: started.settings }
}

/** Where the page stands once the walk-through has saved `settings`: onboarded, on to the picker. */
export function walkedThrough(settings: Settings): Start {
  return { settings, walkthrough: false }
}
