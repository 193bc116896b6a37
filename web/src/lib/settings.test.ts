import { afterEach, describe, expect, it, vi } from 'vitest'
import { fakeHost } from '../testing/fakes'
import { defaultSettings, readSettings, saveSettings } from './settings'

afterEach(() => vi.unstubAllGlobals())

describe('outside the app', () => {
  it('reads the defaults', async () => {
    expect(await readSettings()).toEqual({
      theme: 'system',
      watch: true,
      only_changed: false,
      onboarded: false,
      language: 'en',
      mcp: [],
      terminal_dock: 'bottom',
    })
  })

  it('saves nothing, without complaint', async () => {
    await expect(saveSettings(defaultSettings())).resolves.toBeUndefined()
  })
})

describe('in the app', () => {
  it.each([
    ['a full record', { ...defaultSettings(), theme: 'dark' }, { ...defaultSettings(), theme: 'dark' }],
    ['missing fields, filled with defaults', { onboarded: true }, { ...defaultSettings(), onboarded: true }],
    ['fields it does not know, kept', { future: 7 }, { ...defaultSettings(), future: 7 }],
    ['nothing at all, as the defaults', null, defaultSettings()],
  ])('reads %s', async (_, stored, read) => {
    const calls = fakeHost({ settings: { value: stored } })
    expect(await readSettings()).toEqual(read)
    expect(calls).toEqual([{ cmd: 'settings', args: {} }])
  })

  it('saves the whole record', async () => {
    const settings = { ...defaultSettings(), mcp: ['codex'] }
    const calls = fakeHost({ save_settings: { value: null } })
    await saveSettings(settings)
    expect(calls).toEqual([{ cmd: 'save_settings', args: { settings } }])
  })

  it.each([
    ['settings', () => readSettings()],
    ['save_settings', () => saveSettings(defaultSettings())],
  ])('%s rejects with the failure text', async (cmd, call) => {
    fakeHost({ [cmd]: { error: 'settings.json is not JSON' } })
    await expect(call()).rejects.toBe('settings.json is not JSON')
  })
})

it('hands out defaults that do not share their list', () => {
  defaultSettings().mcp.push('claude')
  expect(defaultSettings().mcp).toEqual([])
})
