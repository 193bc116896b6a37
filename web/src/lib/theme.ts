// The page's light or dark look. The stylesheet follows the platform unless the
// root carries an explicit choice; the head script in index.html re-applies a
// stored choice before the first paint, so this module and it share the key.

export type ThemeChoice = 'system' | 'light' | 'dark'
export type Theme = 'light' | 'dark'

export const THEME_KEY = 'tevo-theme'
export const THEME_ATTRIBUTE = 'data-theme'

/** A stored or received value as a choice; anything unknown follows the system. */
export function themeChoice(value: unknown): ThemeChoice {
  return value === 'light' || value === 'dark' ? value : 'system'
}

/** The look in force for a choice, given whether the platform prefers dark. */
export function resolveTheme(choice: ThemeChoice, prefersDark: boolean): Theme {
  if (choice === 'system') return prefersDark ? 'dark' : 'light'
  return choice
}

/**
 * Applies a choice at once and remembers it for the next start: "light" and
 * "dark" set the root attribute and the stored entry, "system" removes both.
 */
export function applyTheme(choice: ThemeChoice): void {
  const root = document.documentElement
  if (choice === 'system') root.removeAttribute(THEME_ATTRIBUTE)
  else root.setAttribute(THEME_ATTRIBUTE, choice)
  try {
    if (choice === 'system') localStorage.removeItem(THEME_KEY)
    else localStorage.setItem(THEME_KEY, choice)
  } catch {
    // Storage can be refused; the choice still holds until the page reloads.
  }
}

/**
 * Calls `changed` whenever the page's colours may have changed: the stored choice applied to
 * the root, or the platform's light or dark preference. Returns the way to stop.
 */
export function onThemeChange(changed: () => void): () => void {
  const root = new MutationObserver(changed)
  root.observe(document.documentElement, { attributes: true, attributeFilter: [THEME_ATTRIBUTE] })
  const scheme = matchMedia('(prefers-color-scheme: dark)')
  scheme.addEventListener('change', changed)
  return () => {
    root.disconnect()
    scheme.removeEventListener('change', changed)
  }
}
