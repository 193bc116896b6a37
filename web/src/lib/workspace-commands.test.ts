import { afterEach, describe, expect, it, vi } from 'vitest'
import { fakeHost } from '../testing/fakes'
import { rememberProject, rememberScore } from './projects'
import { rulesInForce, setRule } from './rules'
import { scoreTree } from './score'
import { scanTree } from './tree'
import { unwatchTree, watchTree } from './watch'

afterEach(() => vi.unstubAllGlobals())

// The calls the workspace makes, each with what it sends.
const calls: [string, () => Promise<unknown>, Record<string, unknown>][] = [
  ['scan_tree', () => scanTree('/src/a', true), { path: '/src/a', fresh: true }],
  ['score_tree', () => scoreTree('/src/a', 'tree:00ff'), { path: '/src/a', id: 'tree:00ff' }],
  ['watch_tree', () => watchTree('/src/a'), { path: '/src/a' }],
  ['unwatch_tree', () => unwatchTree(), {}],
  ['remember_project', () => rememberProject('/src/a'), { path: '/src/a' }],
  ['remember_score', () => rememberScore('/src/a', { security: 90 }), { path: '/src/a', scores: { security: 90 } }],
  ['rules_in_force', () => rulesInForce('/src/a'), { path: '/src/a' }],
  [
    'set_rule',
    () => setRule('/src/a', 'shell-invocation', 'weight', 25, ''),
    { path: '/src/a', rule: 'shell-invocation', field: 'weight', value: 25, why: '' },
  ],
]

describe('outside the app', () => {
  it.each([
    ['scan_tree', () => scanTree('/src/a', false)],
    ['score_tree', () => scoreTree('/src/a', 'tree:00ff')],
    ['rules_in_force', () => rulesInForce('/src/a')],
    ['set_rule', () => setRule('/src/a', 'shell-invocation', 'enabled', false, '')],
  ])('%s fails with the reason, for the page to show', async (_, call) => {
    await expect(call()).rejects.toMatch(/tevo app/)
  })

  it.each([
    ['watch_tree', () => watchTree('/src/a')],
    ['unwatch_tree', () => unwatchTree()],
    ['remember_project', () => rememberProject('/src/a')],
    ['remember_score', () => rememberScore('/src/a', {})],
  ])('%s does nothing', async (_, call) => {
    await expect(call()).resolves.toBeUndefined()
  })
})

describe('in the app', () => {
  it.each(calls)('%s sends its arguments', async (cmd, call, args) => {
    const sent = fakeHost({ [cmd]: { value: null } })
    await call()
    expect(sent).toEqual([{ cmd, args }])
  })

  it.each(calls)('%s rejects with the failure text', async (cmd, call) => {
    fakeHost({ [cmd]: { error: 'the disk is gone' } })
    await expect(call()).rejects.toBe('the disk is gone')
  })
})
