import { afterEach, describe, expect, it, vi } from 'vitest'
import page from '../../index.html?raw'
import { fakeDocument } from '../testing/fakes'
import { applyTheme, resolveTheme, THEME_ATTRIBUTE, THEME_KEY, themeChoice, type ThemeChoice } from './theme'

afterEach(() => vi.unstubAllGlobals())

describe('resolveTheme', () => {
  it.each([
    ['system', true, 'dark'],
    ['system', false, 'light'],
    ['light', true, 'light'],
    ['light', false, 'light'],
    ['dark', true, 'dark'],
    ['dark', false, 'dark'],
  ] as const)('%s with a dark preference %s is %s', (choice, prefersDark, theme) => {
    expect(resolveTheme(choice, prefersDark)).toBe(theme)
  })
})

describe('themeChoice', () => {
  it.each([
    ['light', 'light'],
    ['dark', 'dark'],
    ['system', 'system'],
    ['sepia', 'system'],
    [undefined, 'system'],
  ])('%s → %s', (value, choice) => {
    expect(themeChoice(value)).toBe(choice)
  })
})

describe('applyTheme', () => {
  it.each([
    ['light', 'light'],
    ['dark', 'dark'],
    ['system', undefined],
  ] as const)('%s leaves the root attribute and the stored entry at %s', (choice: ThemeChoice, left) => {
    const { attributes, stored } = fakeDocument()
    attributes.set(THEME_ATTRIBUTE, 'dark')
    stored.set(THEME_KEY, 'dark')
    applyTheme(choice)
    expect(attributes.get(THEME_ATTRIBUTE)).toBe(left)
    expect(stored.get(THEME_KEY)).toBe(left)
  })

  it('still sets the attribute when storage refuses', () => {
    const { attributes } = fakeDocument()
    vi.stubGlobal('localStorage', {
      setItem: () => {
        throw new Error('SecurityError')
      },
    })
    applyTheme('dark')
    expect(attributes.get(THEME_ATTRIBUTE)).toBe('dark')
  })
})

// The inline script at the top of index.html, run as the browser runs it.
function headScript(): () => void {
  const script = /<script>([\s\S]*?)<\/script>/.exec(page)
  if (!script) throw new Error('index.html has no inline head script')
  return new Function(script[1]) as () => void
}

describe('the head script', () => {
  it.each([
    ['light', 'light'],
    ['dark', 'dark'],
    [undefined, undefined],
    ['system', undefined],
    ['purple', undefined],
  ])('with %s stored sets the root attribute to %s', (storedChoice, attribute) => {
    const { attributes, stored } = fakeDocument()
    if (storedChoice) stored.set(THEME_KEY, storedChoice)
    headScript()()
    expect(attributes.get(THEME_ATTRIBUTE)).toBe(attribute)
  })

  it('says nothing when storage refuses', () => {
    fakeDocument()
    vi.stubGlobal('localStorage', {
      getItem: () => {
        throw new Error('SecurityError')
      },
    })
    expect(headScript()).not.toThrow()
  })
})
