import { afterEach, describe, expect, it, vi } from 'vitest'
import { fakeHost } from '../testing/fakes'
import { configuredAgents, localAgents, type Agent } from './agents'

afterEach(() => vi.unstubAllGlobals())

const found: Agent[] = [
  { command: 'claude', label: 'Claude Code', path: '/usr/bin/claude' },
  { command: 'codex', label: 'Codex', path: null },
]

describe('localAgents', () => {
  it('finds none outside the app', async () => {
    expect(await localAgents()).toEqual([])
  })

  it('hands back what the app found', async () => {
    const calls = fakeHost({ local_agents: { value: found } })
    expect(await localAgents()).toEqual(found)
    expect(calls).toEqual([{ cmd: 'local_agents', args: {} }])
  })

  it('rejects with the failure text', async () => {
    fakeHost({ local_agents: { error: 'PATH is unreadable' } })
    await expect(localAgents()).rejects.toBe('PATH is unreadable')
  })
})

describe('configuredAgents', () => {
  it.each([
    ['none configured', [], []],
    ['a found agent by its label', ['claude'], ['Claude Code']],
    ['a known agent that is not installed, still by its label', ['codex'], ['Codex']],
    ['an unknown command by itself', ['my-agent'], ['my-agent']],
    ['in the configured order', ['my-agent', 'codex', 'claude'], ['my-agent', 'Codex', 'Claude Code']],
  ])('%s', (_, mcp: string[], labels) => {
    expect(configuredAgents(mcp, found).map((agent) => agent.label)).toEqual(labels)
  })
})
