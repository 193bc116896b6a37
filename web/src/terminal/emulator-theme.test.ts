import { expect, it } from 'vitest'
import { emulatorTheme } from './emulator-theme'

it('draws every colour from the page', () => {
  const theme = emulatorTheme((name) => `var${name}`)
  expect(theme).toEqual({
    background: 'var--ground',
    black: 'var--ground',
    foreground: 'var--ink',
    cursor: 'var--ink',
    white: 'var--ink',
    brightWhite: 'var--ink',
    brightBlack: 'var--ink-faint',
    red: 'var--red',
    brightRed: 'var--red',
    magenta: 'var--red',
    brightMagenta: 'var--red',
    green: 'var--green',
    cyan: 'var--green',
    yellow: 'var--yellow',
    blue: 'var--brown',
    selectionBackground: 'var--rule',
  })
})
