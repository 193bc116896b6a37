import { describe, expect, it } from 'vitest'
import { isApple, printShortcut, SHORTCUTS, shortcutFor, type KeyPress } from './shortcuts'

const [toggle, show] = SHORTCUTS

function press(code: string, keys: Partial<KeyPress> = {}): KeyPress {
  return { code, metaKey: false, ctrlKey: false, altKey: false, shiftKey: false, repeat: false, isComposing: false, ...keys }
}

describe('printShortcut', () => {
  it.each([
    [toggle, true, '⌘J'],
    [toggle, false, 'Ctrl+J'],
    [show, true, '⌘⇧/'],
    [show, false, 'Ctrl+Shift+/'],
  ])('%o on Apple %s prints %s', (shortcut, apple, text) => {
    expect(printShortcut(shortcut, apple)).toBe(text)
  })
})

describe('isApple', () => {
  it.each([
    ['MacIntel', true],
    ['iPhone', true],
    ['Linux x86_64', false],
    ['Win32', false],
  ])('%s: %s', (platform, apple) => {
    expect(isApple(platform)).toBe(apple)
  })
})

describe('shortcutFor', () => {
  it.each([
    ['Ctrl+J', press('KeyJ', { ctrlKey: true }), false, false, 'terminal.toggle'],
    ['Ctrl+Shift+/ although the key reads "?"', press('Slash', { ctrlKey: true, shiftKey: true }), false, false, 'shortcuts.show'],
    ['⌘J', press('KeyJ', { metaKey: true }), true, false, 'terminal.toggle'],
    ['Ctrl+J on Apple', press('KeyJ', { ctrlKey: true }), true, false, undefined],
    ['⌘ with Ctrl on Apple', press('KeyJ', { metaKey: true, ctrlKey: true }), true, false, undefined],
    ['Ctrl with the Super key elsewhere', press('KeyJ', { ctrlKey: true, metaKey: true }), false, false, undefined],
    ['J alone', press('KeyJ'), false, false, undefined],
    ['with Alt', press('KeyJ', { ctrlKey: true, altKey: true }), false, false, undefined],
    ['auto-repeated', press('KeyJ', { ctrlKey: true, repeat: true }), false, false, undefined],
    ['while composing', press('KeyJ', { ctrlKey: true, isComposing: true }), false, false, undefined],
    ['Ctrl+Shift+J', press('KeyJ', { ctrlKey: true, shiftKey: true }), false, false, undefined],
    ['Ctrl+/ without Shift', press('Slash', { ctrlKey: true }), false, false, undefined],
    ['Ctrl+J in the terminal', press('KeyJ', { ctrlKey: true }), false, true, 'terminal.toggle'],
    ['Ctrl+Shift+/ in the terminal goes to the shell', press('Slash', { ctrlKey: true, shiftKey: true }), false, true, undefined],
  ])('%s', (_, keys, apple, inTerminal, id) => {
    expect(shortcutFor(keys, apple, inTerminal)?.id).toBe(id)
  })
})
