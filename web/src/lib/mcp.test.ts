import { afterEach, describe, expect, it, vi } from 'vitest'
import { fakeHost } from '../testing/fakes'
import { configHome } from './config-home'
import { configureMcp, MCP_URL, mcpState } from './mcp'

afterEach(() => vi.unstubAllGlobals())

describe('outside the app', () => {
  it.each([
    ['mcpState: not running, at the usual address, without trouble', () => mcpState(), { running: false, url: MCP_URL, trouble: null }],
    ['configureMcp: no results', () => configureMcp(['claude']), []],
    ['configHome: none', () => configHome(), null],
  ])('%s', async (_, call, fallback) => {
    expect(await call()).toEqual(fallback)
  })
})

describe('in the app', () => {
  it('asks configure_mcp for the commands given, in their order', async () => {
    const results = [
      { command: 'codex', ok: true, said: 'configured', ran: '/bin/codex mcp add tevo --url ' + MCP_URL },
      { command: 'claude', ok: false, said: 'a server named tevo exists', ran: '/bin/claude mcp add' },
    ]
    const calls = fakeHost({ configure_mcp: { value: results } })
    expect(await configureMcp(['codex', 'claude'])).toEqual(results)
    expect(calls).toEqual([{ cmd: 'configure_mcp', args: { commands: ['codex', 'claude'] } }])
  })

  it.each([
    ['a folder', '/home/ada/.config/tevo', '/home/ada/.config/tevo'],
    ['null, when no folder can be named', null, null],
    ['an empty text, as none', '', null],
  ])('configHome reads %s', async (_, answer, home) => {
    fakeHost({ config_home: { value: answer } })
    expect(await configHome()).toBe(home)
  })

  it.each([
    ['mcp_state', () => mcpState()],
    ['configure_mcp', () => configureMcp(['claude'])],
    ['config_home', () => configHome()],
  ])('%s rejects with the failure text', async (cmd, call) => {
    fakeHost({ [cmd]: { error: 'the app is shutting down' } })
    await expect(call()).rejects.toBe('the app is shutting down')
  })
})
