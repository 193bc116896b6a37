import { afterEach, describe, expect, it, vi } from 'vitest'
import { fakeHost } from '../testing/fakes'
import { forgetProject, isRepo, recentProjects } from './projects'

afterEach(() => vi.unstubAllGlobals())

const project = { path: '/src/tevo', name: 'tevo', scores: { security: 91 }, at: 1_750_000_000 }

describe('outside the app', () => {
  it.each([
    ['recent_projects', () => recentProjects(), []],
    ['forget_project', () => forgetProject('/src/tevo'), []],
    ['is_repo', () => isRepo('/src/tevo'), true],
  ])('%s answers its fallback', async (_, call, fallback) => {
    await expect(call()).resolves.toEqual(fallback)
  })
})

describe('in the app', () => {
  it.each([
    ['recent_projects', () => recentProjects(), {}, [project]],
    ['forget_project', () => forgetProject('/src/a'), { path: '/src/a' }, [project]],
    ['is_repo', () => isRepo('/src/a'), { path: '/src/a' }, false],
    ['is_repo', () => isRepo('/src/tevo'), { path: '/src/tevo' }, true],
  ])('%s sends its arguments and hands back the answer', async (cmd, call, args, answer) => {
    const calls = fakeHost({ [cmd]: { value: answer } })
    expect(await call()).toEqual(answer)
    expect(calls).toEqual([{ cmd, args }])
  })

  it.each([
    ['recent_projects', () => recentProjects()],
    ['forget_project', () => forgetProject('/src/a')],
    ['is_repo', () => isRepo('/src/a')],
  ])('%s rejects with the failure text', async (cmd, call) => {
    fakeHost({ [cmd]: { error: 'recent.json is locked' } })
    await expect(call()).rejects.toBe('recent.json is locked')
  })
})
