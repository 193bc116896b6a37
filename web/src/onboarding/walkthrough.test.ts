import { afterEach, describe, expect, it, vi } from 'vitest'
import type { Agent } from '../lib/agents'
import { MCP_URL, type Configured } from '../lib/mcp'
import { defaultSettings, type Settings } from '../lib/settings'
import { THEME_ATTRIBUTE, THEME_KEY } from '../lib/theme'
import { fakeDocument, fakeHost, type Reply } from '../testing/fakes'
import { createWalkthrough, endpointTrouble, walkStart, type Step, type Walkthrough } from './walkthrough'

afterEach(() => vi.unstubAllGlobals())

const claude: Agent = { command: 'claude', label: 'Claude Code', path: '/usr/local/bin/claude' }
const codex: Agent = { command: 'codex', label: 'Codex', path: '/home/ada/.local/bin/codex' }
const grok: Agent = { command: 'grok', label: 'Grok', path: null }
const running = { running: true, url: MCP_URL, trouble: null }

function configured(command: string, said = 'configured'): Configured {
  return { command, ok: said === 'configured', said, ran: `/bin/${command} mcp add tevo` }
}

function walkthrough(settings: Settings = defaultSettings(), preferred: string[] = []) {
  const finished = vi.fn()
  const walk = createWalkthrough(walkStart(settings, preferred), finished)
  return { walk, finished }
}

/** Presses Next until the step shows; only for steps before any registration. */
async function walkTo(walk: Walkthrough, step: Step): Promise<void> {
  while (walk.state().step !== step) await walk.next()
}

/** The fake host of a computer with these agents and a running endpoint. */
function withAgents(agents: Agent[], more: Record<string, Reply> = {}) {
  return fakeHost({ local_agents: { value: agents }, mcp_state: { value: running }, ...more })
}

const commands = (calls: { cmd: string }[]) => calls.map((call) => call.cmd)

describe('the steps', () => {
  it.each([
    ['language', 'theme', 'language'],
    ['theme', 'agents', 'language'],
    ['agents', 'files', 'theme'],
  ] as const)('from %s, Next shows %s and back shows %s', async (step, ahead, behind) => {
    withAgents([])
    const { walk, finished } = walkthrough()
    await walkTo(walk, step)
    walk.back()
    expect(walk.state().step).toBe(behind)
    await walkTo(walk, step)
    await walk.next()
    expect(walk.state().step).toBe(ahead)
    expect(finished).not.toHaveBeenCalled()
  })

  it('goes back from the last step, and Done there finishes', async () => {
    const { walk, finished } = walkthrough()
    await walkTo(walk, 'files')
    walk.back()
    expect(walk.state().step).toBe('agents')
    await walkTo(walk, 'files')
    await walk.next()
    expect(finished).toHaveBeenCalledOnce()
  })
})

describe('the choices', () => {
  it.each([
    ['dark', 'dark'],
    ['light', 'light'],
    ['system', undefined],
  ] as const)('applies the theme %s the moment it is chosen, saving nothing yet', async (choice, attribute) => {
    const calls = fakeHost({})
    const { attributes, stored } = fakeDocument()
    attributes.set(THEME_ATTRIBUTE, 'light')
    const { walk } = walkthrough()
    await walkTo(walk, 'theme')
    walk.chooseTheme(choice)
    expect([attributes.get(THEME_ATTRIBUTE), stored.get(THEME_KEY)]).toEqual([attribute, attribute])
    expect(walk.state().settings.theme).toBe(choice)
    expect(calls).toEqual([])
  })

  it.each([
    ['a language chosen', ['de'], 'ar', 'ar'],
    ['a code it does not know, ignored', ['de'], 'xx', 'de'],
    ['the platform’s language when none is chosen', ['ja-JP'], null, 'ja'],
  ])('records %s', async (_, preferred, chosen, language) => {
    const { walk, finished } = walkthrough(defaultSettings(), preferred)
    if (chosen) walk.chooseLanguage(chosen)
    await walkTo(walk, 'files')
    await walk.next()
    expect(finished.mock.calls[0][0].language).toBe(language)
  })
})

describe('saving', () => {
  // The stored record as the native side has it after registering codex: it appended the command.
  const stored = { ...defaultSettings(), watch: false, mcp: ['gemini', 'codex'], future: 'kept' }
  const atStart = { ...defaultSettings(), watch: false, mcp: ['gemini'], future: 'kept' } as Settings

  async function walkAll(walk: Walkthrough) {
    await walk.begin()
    walk.chooseLanguage('fr')
    await walk.next()
    walk.chooseTheme('dark')
    await walk.next()
    walk.toggleAgent('codex')
    await walk.next()
    expect(walk.state().step).toBe('files')
    await walk.next()
  }

  it('saves nothing until Done, then once: the fresh record with the choices and onboarded', async () => {
    fakeDocument()
    const calls = withAgents([claude, codex], {
      config_home: { value: '/home/ada/.config/tevo' },
      configure_mcp: { value: [configured('codex')] },
      settings: { value: stored },
      save_settings: { value: null },
    })
    const { walk, finished } = walkthrough(atStart)
    await walkAll(walk)
    const saved = { ...stored, language: 'fr', theme: 'dark', mcp: ['gemini', 'codex'], onboarded: true }
    expect(commands(calls)).toEqual(['config_home', 'local_agents', 'mcp_state', 'configure_mcp', 'settings', 'save_settings'])
    expect(calls.at(-1)!.args).toEqual({ settings: saved })
    expect(finished.mock.calls).toEqual([[saved]])
  })

  it.each([
    ['a failed re-read puts the choices on the record read at start', { error: 'settings.json: Permission denied' }, { value: null }],
    ['a failed save still finishes, onboarded, with the record it meant to save', { value: atStart }, { error: 'no home directory' }],
  ])('%s', async (_, settings: Reply, save: Reply) => {
    fakeDocument()
    const calls = withAgents([codex], {
      config_home: { value: null },
      configure_mcp: { value: [configured('codex')] },
      settings,
      save_settings: save,
    })
    const { walk, finished } = walkthrough(atStart)
    await walkAll(walk)
    const saved = { ...atStart, language: 'fr', theme: 'dark', mcp: ['gemini', 'codex'], onboarded: true }
    expect(calls.filter((call) => call.cmd === 'save_settings').map((call) => call.args)).toEqual([{ settings: saved }])
    expect(finished.mock.calls).toEqual([[saved]])
  })

  it('finishes once, however often Done is pressed', async () => {
    const calls = fakeHost({ settings: { value: null }, save_settings: { value: null } })
    const { walk, finished } = walkthrough()
    await walkTo(walk, 'files')
    await Promise.all([walk.next(), walk.next(), walk.next()])
    walk.back()
    expect(commands(calls).filter((cmd) => cmd === 'save_settings')).toHaveLength(1)
    expect(finished).toHaveBeenCalledOnce()
    expect(walk.state().step).toBe('files')
  })

  it('asks where the settings live once, and names none when it cannot tell', async () => {
    const calls = fakeHost({ config_home: { error: 'the app is shutting down' } })
    const { walk } = walkthrough()
    await Promise.all([walk.begin(), walk.begin()])
    expect(commands(calls)).toEqual(['config_home'])
    expect(walk.state().configHome).toBeNull()
  })
})

describe('the agents step', () => {
  it('looks once, on first arriving: nothing until local_agents answers', async () => {
    const calls = withAgents([claude])
    const { walk } = walkthrough()
    await walkTo(walk, 'theme')
    const arriving = walk.next()
    expect([walk.state().step, walk.state().agents]).toEqual(['agents', null])
    // Next before the look-up answers does not skip past the step.
    await walk.next()
    expect(walk.state().step).toBe('agents')
    await arriving
    expect(walk.state().agents).toEqual([claude])
    walk.back()
    await walk.next()
    expect(commands(calls)).toEqual(['local_agents', 'mcp_state'])
  })

  it.each([
    ['no agent found: moves on without registering', [grok], ['grok'], null, null, 'files', []],
    ['agents found, none chosen: moves on without registering', [claude, codex], [], null, null, 'files', []],
    [
      'all registered: moves on with them in the agents’ order',
      [claude, grok, codex],
      ['codex', 'grok', 'claude'],
      { value: [configured('claude'), configured('codex')] },
      ['claude', 'codex'],
      'files',
      ['claude', 'codex'],
    ],
    [
      'one refused: stays to show its line, keeping the other',
      [claude, codex],
      ['claude', 'codex'],
      { value: [configured('claude'), configured('codex', 'Error: MCP server tevo already exists')] },
      ['claude', 'codex'],
      'agents',
      ['claude'],
    ],
    [
      'the call failing: stays with one line of its text',
      [claude],
      ['claude'],
      { error: 'configure_mcp is not known' },
      ['claude'],
      'agents',
      [],
    ],
  ])('%s', async (_, agents, chosen, reply, asked, after, mcp) => {
    const calls = withAgents(agents, reply ? { configure_mcp: reply as Reply } : {})
    const { walk } = walkthrough()
    await walkTo(walk, 'agents')
    for (const command of chosen) walk.toggleAgent(command)
    await walk.next()
    expect(walk.state().step).toBe(after)
    expect(walk.state().settings.mcp).toEqual(mcp)
    const registrations = calls.filter((call) => call.cmd === 'configure_mcp')
    expect(registrations.map((call) => call.args.commands)).toEqual(asked ? [asked] : [])
    if (reply && 'error' in reply) {
      expect(walk.state().results).toEqual([{ command: '', ok: false, said: 'configure_mcp is not known', ran: '' }])
    }
    // Next again always moves on, and never registers a second time.
    if (after === 'agents') await walk.next()
    expect(walk.state().step).toBe('files')
    expect(calls.filter((call) => call.cmd === 'configure_mcp')).toHaveLength(registrations.length)
  })

  it('toggles a found agent on and off, and holds the choice once registration has answered', async () => {
    withAgents([claude, codex], { configure_mcp: { value: [configured('codex', 'exited 1')] } })
    const { walk } = walkthrough()
    await walkTo(walk, 'agents')
    walk.toggleAgent('claude')
    walk.toggleAgent('codex')
    walk.toggleAgent('claude')
    expect(walk.state().selected).toEqual(['codex'])
    await walk.next()
    walk.toggleAgent('claude')
    expect(walk.state().selected).toEqual(['codex'])
  })

  it('keeps every button and chip waiting while it registers', async () => {
    const calls = withAgents([claude, codex], { configure_mcp: { value: [configured('claude')] } })
    const { walk } = walkthrough()
    await walkTo(walk, 'agents')
    walk.toggleAgent('claude')
    const registering = walk.next()
    expect(walk.state().busy).toBe('registering')
    walk.back()
    walk.toggleAgent('codex')
    await walk.next()
    expect([walk.state().step, walk.state().selected]).toEqual(['agents', ['claude']])
    await registering
    expect([walk.state().step, walk.state().busy]).toEqual(['files', null])
    expect(commands(calls).filter((cmd) => cmd === 'configure_mcp')).toHaveLength(1)
  })

  it.each([
    ['local_agents failing: no agents, and why', { local_agents: { error: 'PATH is unreadable' } }, [], 'PATH is unreadable', null],
    ['mcp_state failing: its text as the trouble', { mcp_state: { error: 'no reply' } }, [claude], null, 'no reply'],
    [
      'an endpoint that could not listen: its trouble',
      { mcp_state: { value: { running: false, url: MCP_URL, trouble: 'could not listen on 127.0.0.1:8394' } } },
      [claude],
      null,
      'could not listen on 127.0.0.1:8394',
    ],
  ])('with %s', async (_, replies: Record<string, Reply>, agents, lookFailure, trouble) => {
    withAgents([claude], replies)
    const { walk } = walkthrough()
    await walkTo(walk, 'agents')
    expect(walk.state().agents).toEqual(agents)
    expect(walk.state().lookFailure).toBe(lookFailure)
    expect(endpointTrouble(walk.state().endpoint)).toBe(trouble)
  })

  it('shows no trouble of a running endpoint', () => {
    expect(endpointTrouble({ running: true, url: MCP_URL, trouble: 'stale' })).toBeNull()
  })
})
