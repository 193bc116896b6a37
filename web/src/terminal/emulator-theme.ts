import type { ITheme } from '@xterm/xterm'

/** The emulator's colours from the page's colour variables, as read by `variable`. */
export function emulatorTheme(variable: (name: string) => string): ITheme {
  const [ground, ink, faint, red, green, yellow, brown, rule] = ['--ground', '--ink', '--ink-faint', '--red', '--green', '--yellow', '--brown', '--rule'].map(variable)
  return {
    background: ground,
    black: ground,
    foreground: ink,
    cursor: ink,
    white: ink,
    brightWhite: ink,
    brightBlack: faint,
    red,
    brightRed: red,
    magenta: red,
    brightMagenta: red,
    green,
    cyan: green,
    yellow,
    blue: brown,
    selectionBackground: rule,
  }
}

/** The page's colour variables as they are now. */
export function pageVariable(name: string): string {
  return getComputedStyle(document.documentElement).getPropertyValue(name).trim()
}
