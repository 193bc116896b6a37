import { afterEach, describe, expect, it, vi } from 'vitest'
import { fakeHost, type Reply } from '../testing/fakes'
import { pickerFailure, prepareOpening } from './opening'

afterEach(() => vi.unstubAllGlobals())

const NOT_A_REPOSITORY =
  '…/src/notes is not a git repository — it will open, but nothing can be compared against a commit.'

describe('prepareOpening', () => {
  it.each<[string, Reply, string | null]>([
    ['a repository opens without a note', { value: true }, null],
    ['a folder without .git opens with the note', { value: false }, NOT_A_REPOSITORY],
    ['a failed question opens without a note', { error: 'permission denied' }, null],
  ])('%s', async (_, answer, note) => {
    const calls = fakeHost({ is_repo: answer })
    expect(await prepareOpening('/home/ada/src/notes')).toEqual({ path: '/home/ada/src/notes', note })
    expect(calls).toEqual([{ cmd: 'is_repo', args: { path: '/home/ada/src/notes' } }])
  })

  it('names a short path in full', async () => {
    fakeHost({ is_repo: { value: false } })
    expect((await prepareOpening('/notes')).note).toMatch(/^\/notes is not a git repository/)
  })

  it('opens outside the app without asking', async () => {
    expect(await prepareOpening('/src/a')).toEqual({ path: '/src/a', note: null })
  })
})

it('says why the folder picker failed and what still works', () => {
  expect(pickerFailure('no display')).toBe(
    'The folder picker did not open: no display. You can still open a recent project below.',
  )
})
