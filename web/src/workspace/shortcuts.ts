/** A workspace keyboard shortcut: the platform modifier with a key. */
export interface Shortcut {
  id: 'terminal.toggle' | 'shortcuts.show'
  label: string
  /** The key as printed. */
  key: string
  /** The physical key it is matched on, so Shift+/ still matches although the key reads "?". */
  code: string
  shift: boolean
  /** Also caught while the terminal has focus. */
  inTerminal: boolean
}

export const TERMINAL_TOGGLE: Shortcut = {
  id: 'terminal.toggle',
  label: 'Toggle terminal',
  key: 'J',
  code: 'KeyJ',
  shift: false,
  inTerminal: true,
}

export const SHORTCUTS: readonly Shortcut[] = [
  TERMINAL_TOGGLE,
  { id: 'shortcuts.show', label: 'Keyboard shortcuts', key: '/', code: 'Slash', shift: true, inTerminal: false },
]

/** The parts of a keyboard event a shortcut is matched on. */
export interface KeyPress {
  code: string
  metaKey: boolean
  ctrlKey: boolean
  altKey: boolean
  shiftKey: boolean
  repeat: boolean
  isComposing: boolean
}

/** Command on Apple platforms, Control elsewhere. */
export function isApple(platform: string): boolean {
  return /mac|iphone|ipad/i.test(platform)
}

/** How a shortcut is printed: "⌘⇧/" on Apple platforms, "Ctrl+Shift+/" elsewhere. */
export function printShortcut(shortcut: Shortcut, apple: boolean): string {
  const shift = shortcut.shift ? (apple ? '⇧' : 'Shift+') : ''
  return `${apple ? '⌘' : 'Ctrl+'}${shift}${shortcut.key}`
}

/**
 * The shortcut a key press means, if any. The platform's modifier alone (not
 * the other one); presses while composing text, with Alt, or repeated mean none.
 */
export function shortcutFor(press: KeyPress, apple: boolean, inTerminal: boolean): Shortcut | undefined {
  if (press.isComposing || press.altKey || press.repeat) return undefined
  const modifier = apple ? press.metaKey && !press.ctrlKey : press.ctrlKey && !press.metaKey
  if (!modifier) return undefined
  return SHORTCUTS.find(
    (shortcut) => shortcut.code === press.code && shortcut.shift === press.shiftKey && (!inTerminal || shortcut.inTerminal),
  )
}
