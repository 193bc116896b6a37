import { afterEach, describe, expect, it, vi } from 'vitest'
import { defaultSettings } from '../lib/settings'
import { THEME_ATTRIBUTE, THEME_KEY } from '../lib/theme'
import { fakeDocument, fakeHost } from '../testing/fakes'
import { screenFor, start, walkedThrough } from './start'

afterEach(() => vi.unstubAllGlobals())

describe('start', () => {
  it('counts settings that fail to load as onboarded, leaves the theme alone, and goes on to the picker', async () => {
    fakeHost({ settings: { error: 'settings.json is not JSON' } })
    const { attributes, stored } = fakeDocument()
    attributes.set(THEME_ATTRIBUTE, 'dark')
    stored.set(THEME_KEY, 'dark')
    const started = await start()
    expect(started.walkthrough).toBe(false)
    expect(started.settings.onboarded).toBe(true)
    expect(screenFor(started, null)).toEqual({ kind: 'picker', settings: started.settings })
    expect([attributes.get(THEME_ATTRIBUTE), stored.get(THEME_KEY)]).toEqual(['dark', 'dark'])
  })

  it.each([
    ['a new user', { onboarded: false, theme: 'light' }, true, 'light'],
    ['someone onboarded', { onboarded: true, theme: 'dark' }, false, 'dark'],
    ['a system theme', { onboarded: true, theme: 'system' }, false, undefined],
  ])('applies the stored theme of %s and says whether to walk them through', async (_, stored, walkthrough, theme) => {
    fakeHost({ settings: { value: stored } })
    const { attributes } = fakeDocument()
    const started = await start()
    expect(started).toEqual({ settings: { ...defaultSettings(), ...stored }, walkthrough })
    expect(attributes.get(THEME_ATTRIBUTE)).toBe(theme)
  })
})

describe('screenFor', () => {
  const started = { settings: defaultSettings(), walkthrough: false }
  const opening = { path: '/src/tevo', note: null }
  const due = { settings: defaultSettings(), walkthrough: true }
  const saved = { ...defaultSettings(), onboarded: true, theme: 'dark' as const, mcp: ['codex'] }

  it.each([
    ['nothing while the settings load', null, null, { kind: 'blank' }],
    ['the walk-through while it is due', due, null, { kind: 'walkthrough', settings: due.settings }],
    ['the picker once started', started, null, { kind: 'picker', settings: started.settings }],
    ['the picker with what the walk-through saved', walkedThrough(saved), null, { kind: 'picker', settings: saved }],
    ['the workspace while a path is open', started, opening, { kind: 'workspace', opening }],
  ])('shows %s', (_, begun, opened, screen) => {
    expect(screenFor(begun, opened)).toEqual(screen)
  })
})
