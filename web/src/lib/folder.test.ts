import { afterEach, expect, it, vi } from 'vitest'
import { fakeHost } from '../testing/fakes'
import { chooseFolder } from './folder'

afterEach(() => vi.unstubAllGlobals())

it.each([
  ['a path', '/src/a', '/src/a'],
  ['cancelled', null, null],
  ['an empty text', '', null],
  ['not a text', { path: '/src/a' }, null],
])('the folder picker answering %s gives %s', async (_, picked, path) => {
  const calls = fakeHost({ 'shell:pick_folder': { value: picked } })
  expect(await chooseFolder()).toBe(path)
  expect(calls.map((call) => call.cmd)).toEqual(['shell:pick_folder'])
})

it('rejects with the failure text when the dialog cannot open', async () => {
  fakeHost({ 'shell:pick_folder': { error: 'no display' } })
  await expect(chooseFolder()).rejects.toBe('no display')
})

it('cannot open outside the app', async () => {
  await expect(chooseFolder()).rejects.toMatch(/tevo app/)
})
