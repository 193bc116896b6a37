import { useEffect, useRef } from 'react'
import { shortcutFor, type Shortcut } from './shortcuts'

/** Marks the element that holds the terminal, where only some shortcuts are caught. */
export const TERMINAL_ATTRIBUTE = 'data-terminal'

/**
 * Catches the workspace's shortcuts on the window before any other handler
 * sees them, and hands each one's id to `run`.
 */
export function useShortcuts(apple: boolean, run: (id: Shortcut['id']) => void) {
  // The listener stays put for the workspace's life and calls the newest handler.
  const latest = useRef(run)
  useEffect(() => {
    latest.current = run
  })

  useEffect(() => {
    function press(event: KeyboardEvent) {
      const inTerminal = event.target instanceof Element && event.target.closest(`[${TERMINAL_ATTRIBUTE}]`) !== null
      const shortcut = shortcutFor(event, apple, inTerminal)
      if (!shortcut) return
      event.preventDefault()
      event.stopPropagation()
      latest.current(shortcut.id)
    }
    window.addEventListener('keydown', press, { capture: true })
    return () => window.removeEventListener('keydown', press, { capture: true })
  }, [apple])
}
