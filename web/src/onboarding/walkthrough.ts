import { localAgents, type Agent } from '../lib/agents'
import { configureMcp, MCP_URL, mcpState, type Configured, type McpState } from '../lib/mcp'
import { configHome } from '../lib/config-home'
import { readSettings, saveSettings, type Settings } from '../lib/settings'
import { applyTheme, type ThemeChoice } from '../lib/theme'
import { initialLanguage, LANGUAGES } from './languages'

export const STEPS = ['language', 'theme', 'agents', 'files'] as const
export type Step = (typeof STEPS)[number]

export interface WalkState {
  step: Step
  /** The settings being built: the ones read at start with the choices made so far. */
  settings: Settings
  /** The agents tevo knows about; null until the agents step has looked. */
  agents: Agent[] | null
  /** Why the agents could not be looked up. */
  lookFailure: string | null
  /** The local endpoint, once asked; a failed question shows as its trouble. */
  endpoint: McpState | null
  /** Agent commands chosen for registration, in the agents' order. */
  selected: string[]
  /** What the registration came to; null until it ran. */
  results: Configured[] | null
  configHome: string | null
  /** A registration or the final save in flight: the step's buttons wait for it. */
  busy: 'registering' | 'finishing' | null
}

export interface Walkthrough {
  state(): WalkState
  /** Calls listener with every new state until the returned function is called. */
  subscribe(listener: (state: WalkState) => void): () => void
  /** Asks where the settings live; once, however often called. */
  begin(): Promise<void>
  chooseLanguage(code: string): void
  /** Applies the theme at once and records it. */
  chooseTheme(choice: ThemeChoice): void
  toggleAgent(command: string): void
  /** The primary button: on, register the chosen agents, or finish; resolves when that is done. */
  next(): Promise<void>
  back(): void
}

/** The walk-through's first state, greeting in the stored or the platform's language. */
export function walkStart(settings: Settings, preferredLanguages: readonly string[]): WalkState {
  return {
    step: 'language',
    settings: { ...settings, language: initialLanguage(settings.language, preferredLanguages) },
    agents: null,
    lookFailure: null,
    endpoint: null,
    selected: [],
    results: null,
    configHome: null,
    busy: null,
  }
}

/** The agents found on this computer; only those can be registered. */
export function foundAgents(agents: readonly Agent[]): Agent[] {
  return agents.filter((agent) => agent.path !== null)
}

/** The endpoint's trouble, shown only while it is not running. */
export function endpointTrouble(endpoint: McpState | null): string | null {
  return endpoint && !endpoint.running ? endpoint.trouble : null
}

/**
 * The four steps and what they call. Nothing is saved until the last step's
 * button, which writes the choices with `onboarded` true in one record and
 * then hands that record to `finished`.
 */
export function createWalkthrough(initial: WalkState, finished: (settings: Settings) => void): Walkthrough {
  let state = initial
  let begun = false
  let looked = false
  const listeners = new Set<(state: WalkState) => void>()

  function update(next: Partial<WalkState>): void {
    state = { ...state, ...next }
    for (const listener of [...listeners]) listener(state)
  }

  // Resolves once the step is ready: the agents step when its look-up has answered.
  async function go(step: Step): Promise<void> {
    update({ step })
    if (step === 'agents' && !looked) await look()
  }

  async function begin(): Promise<void> {
    if (begun) return
    begun = true
    update({ configHome: await configHome().catch(() => null) })
  }

  async function look(): Promise<void> {
    looked = true
    const [agents, endpoint] = await Promise.all([
      localAgents().then(
        (found) => ({ found, failure: null }),
        (error) => ({ found: [] as Agent[], failure: String(error) }),
      ),
      mcpState().catch((error): McpState => ({ running: false, url: MCP_URL, trouble: String(error) })),
    ])
    update({ agents: agents.found, lookFailure: agents.failure, endpoint })
  }

  async function register(): Promise<void> {
    update({ busy: 'registering' })
    let results: Configured[]
    try {
      results = await configureMcp(state.selected)
    } catch (error) {
      results = [{ command: '', ok: false, said: String(error), ran: '' }]
    }
    const mcp = withCommands(
      state.settings.mcp,
      results.filter((result) => result.ok).map((result) => result.command),
    )
    const allOk = results.every((result) => result.ok)
    // A failure keeps the step open with its line; the next press moves on.
    update({ busy: null, results, settings: { ...state.settings, mcp }, step: allOk ? 'files' : 'agents' })
  }

  async function finish(): Promise<void> {
    update({ busy: 'finishing' })
    const built = state.settings
    // Registering agents rewrites the stored record, so the choices go onto a fresh read of it.
    const stored = await readSettings().catch(() => built)
    const saved: Settings = {
      ...stored,
      theme: built.theme,
      language: built.language,
      mcp: withCommands(stored.mcp, built.mcp),
      onboarded: true,
    }
    await saveSettings(saved).catch(() => {})
    finished(saved)
  }

  async function next(): Promise<void> {
    if (state.busy) return
    switch (state.step) {
      case 'language':
        return go('theme')
      case 'theme':
        return go('agents')
      case 'agents':
        // Until the look-up answers there is nothing to choose from, and nothing to skip past.
        if (state.agents === null) return
        if (state.results === null && state.selected.length > 0) return register()
        return go('files')
      case 'files':
        return finish()
    }
  }

  function back(): void {
    const index = STEPS.indexOf(state.step)
    if (state.busy || index === 0) return
    update({ step: STEPS[index - 1] })
  }

  function chooseLanguage(code: string): void {
    if (LANGUAGES.some((language) => language.code === code)) update({ settings: { ...state.settings, language: code } })
  }

  function chooseTheme(choice: ThemeChoice): void {
    applyTheme(choice)
    update({ settings: { ...state.settings, theme: choice } })
  }

  function toggleAgent(command: string): void {
    // Once registered, the choice is what the results answer for.
    if (state.busy || state.results !== null || !state.agents) return
    const chosen = new Set(state.selected)
    if (chosen.has(command)) chosen.delete(command)
    else chosen.add(command)
    update({ selected: foundAgents(state.agents).map((agent) => agent.command).filter((name) => chosen.has(name)) })
  }

  return {
    state: () => state,
    subscribe(listener) {
      listeners.add(listener)
      return () => {
        listeners.delete(listener)
      }
    },
    begin,
    chooseLanguage,
    chooseTheme,
    toggleAgent,
    next,
    back,
  }
}

/** The list with the commands it lacks appended, in their order. */
function withCommands(list: readonly string[], commands: readonly string[]): string[] {
  const out = [...list]
  for (const command of commands) if (!out.includes(command)) out.push(command)
  return out
}
