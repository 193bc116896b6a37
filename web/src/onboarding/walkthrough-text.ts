import type { ThemeChoice } from '../lib/theme'
import { STEPS, type Step } from './walkthrough'

export const NEXT = 'Next'
export const DONE = 'Done'
export const LOADING = 'Loading…'
export const BACK = 'back'

export const TITLES: Record<Exclude<Step, 'language'>, string> = {
  theme: 'pick a theme',
  agents: 'your agents',
  files: 'customize how tevo finds issues',
}

export const THEME_LABELS: readonly { choice: ThemeChoice; label: string }[] = [
  { choice: 'system', label: 'match the system' },
  { choice: 'light', label: 'light' },
  { choice: 'dark', label: 'dark' },
]

export const LOOKING = 'looking…'
export const NO_AGENTS_FOUND =
  'No coding agents found on your PATH. tevo works perfectly well without one; it can just say more when there is one to talk to.'
export const AGENTS_FOUND = 'We detected these CLIs on this computer. Select which one we should configure for MCP.'
export const MCP_LOCAL =
  'The MCP server is 100% local and works offline. It’s for your agents to communicate with, to see and interact with our observability tools.'

/** Where the settings live when the app cannot say. */
export const USUAL_CONFIG_HOME = '~/.config/tevo'
export const PREFERENCES = 'We store your preferences in'
export const RULES_FILE = 'tevo.json'
export const OVERRIDE_BEFORE = 'Default scoring rules can be overridden when a project has a'
export const OVERRIDE_AFTER = 'file at the root. For documentation on how to customize it check out the'
export const DOCS_LABEL = 'docs'
export const DOCS_URL = 'https://tevo.dev/docs'

/** "step 2 of 4" (the stylesheet sets it in capitals). */
export function stepCounter(step: Step): string {
  return `step ${STEPS.indexOf(step) + 1} of ${STEPS.length}`
}

/** The settings folder to name: the app's answer, else the usual place. */
export function configFolder(configHome: string | null): string {
  return configHome ?? USUAL_CONFIG_HOME
}

export function docsFailure(error: unknown): string {
  return `The docs did not open: ${String(error)}. They are at ${DOCS_URL}.`
}
