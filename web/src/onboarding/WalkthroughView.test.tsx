import { renderToStaticMarkup } from 'react-dom/server'
import { afterEach, describe, expect, it, vi } from 'vitest'
import type { Agent } from '../lib/agents'
import { MCP_URL } from '../lib/mcp'
import { defaultSettings } from '../lib/settings'
import { fakeHost } from '../testing/fakes'
import { languageFor } from './languages'
import { walkStart, type WalkState } from './walkthrough'
import { Walkthrough } from './Walkthrough'
import { AGENTS_FOUND, LOOKING, MCP_LOCAL, NO_AGENTS_FOUND } from './walkthrough-text'
import { WalkthroughView, type WalkActions } from './WalkthroughView'

afterEach(() => vi.unstubAllGlobals())

const idle: WalkActions = {
  chooseLanguage: () => {},
  chooseTheme: () => {},
  toggleAgent: () => {},
  next: async () => {},
  back: () => {},
}

function draw(changes: Partial<WalkState> = {}): string {
  return renderToStaticMarkup(<WalkthroughView state={{ ...walkStart(defaultSettings(), []), ...changes }} walk={idle} />)
}

const claude: Agent = { command: 'claude', label: 'Claude Code', path: '/usr/local/bin/claude' }
const gemini: Agent = { command: 'gemini', label: 'Gemini CLI', path: null }

/** The text of a page without its tags. */
const text = (html: string) => html.replace(/<[^>]+>/g, '')

describe('every step', () => {
  it.each([
    ['language', 'step 1 of 4', 'hello', false, 'walkthrough-next', 'Next', 'current ahead ahead ahead'],
    ['theme', 'step 2 of 4', 'pick a theme', true, 'walkthrough-next', 'Next', 'done current ahead ahead'],
    ['agents', 'step 3 of 4', 'your agents', true, 'walkthrough-next', 'Next', 'done done current ahead'],
    ['files', 'step 4 of 4', 'customize how tevo finds issues', true, 'walkthrough-finish', 'Done', 'done done done current'],
  ] as const)('%s: counter, title, back, the primary button and the dashes', (step, counter, title, back, id, label, dashes) => {
    const html = draw({ step })
    expect(html).toContain(`<p class="walkthrough-counter">${counter}</p>`)
    expect(html).toMatch(new RegExp(`<h1 class="walkthrough-title[^"]*"[^>]*>${title}</h1>`))
    expect(html).toContain(`data-step="${step}"`)
    expect(html.includes('id="walkthrough-back"')).toBe(back)
    expect(html).toMatch(new RegExp(`<button id="${id}"[^>]*>${label}</button>`))
    expect([...html.matchAll(/<li class="dash-(\w+)"/g)].map(([, dash]) => dash).join(' ')).toBe(dashes)
  })

  it('says Loading… and lets nothing be pressed while registering', () => {
    const html = draw({ step: 'agents', agents: [claude], selected: ['claude'], busy: 'registering' })
    expect(html).toMatch(/<button id="walkthrough-back"[^>]*disabled=""[^>]*>back<\/button>/)
    expect(html).toMatch(/<button id="walkthrough-next"[^>]*disabled=""[^>]*>Loading…<\/button>/)
    expect(html).toMatch(/data-agent="claude"[^>]*disabled=""/)
  })
})

describe('the language step', () => {
  it.each([
    ['en', undefined],
    ['ar', 'rtl'],
    ['ja', undefined],
  ])('greets and introduces in %s, direction %s, with its chip pressed', (code, dir) => {
    const language = languageFor(code)
    const html = draw({ settings: { ...defaultSettings(), language: code } })
    const direction = dir ? ` dir="${dir}"` : ''
    expect(html).toContain(`<h1 class="walkthrough-title walkthrough-greeting" lang="${code}"${direction}>${language.greeting}</h1>`)
    expect(html).toContain(`lang="${code}"${direction}>${language.introduction}</p>`)
    expect([...html.matchAll(/data-language="(\w+)"[^>]*aria-pressed="true"/g)].map(([, pressed]) => pressed)).toEqual([code])
    expect(html.match(/data-language=/g)).toHaveLength(14)
  })

  it('has five score rings aside', () => {
    expect(draw().match(/class="score-ring /g)).toHaveLength(5)
  })
})

describe('the theme step', () => {
  it('offers the three looks, the one in force pressed', () => {
    const html = draw({ step: 'theme', settings: { ...defaultSettings(), theme: 'dark' } })
    expect(text(html)).toContain('match the systemlightdark')
    expect([...html.matchAll(/data-theme-choice="(\w+)" aria-pressed="(\w+)"/g)].map(([, choice, pressed]) => `${choice}:${pressed}`)).toEqual([
      'system:false',
      'light:false',
      'dark:true',
    ])
  })
})

describe('the agents step', () => {
  const agents = (html: string) => [...html.matchAll(/data-agent="(\w+)"/g)].map(([, command]) => command)

  it.each([
    ['looking', { agents: null }, LOOKING, []],
    ['none found', { agents: [gemini] }, NO_AGENTS_FOUND, []],
    ['the found ones, with their paths as tooltips', { agents: [claude, gemini] }, AGENTS_FOUND, ['claude']],
  ])('while %s', (_, state: Partial<WalkState>, sentence, chips) => {
    const html = draw({ step: 'agents', endpoint: { running: true, url: MCP_URL, trouble: null }, ...state })
    expect(html).toContain(sentence)
    expect(agents(html)).toEqual(chips)
    expect(html.includes(MCP_LOCAL)).toBe(chips.length > 0)
    if (chips.length) expect(html).toContain('title="/usr/local/bin/claude"')
  })

  it('says why the look-up failed', () => {
    expect(draw({ step: 'agents', agents: [], lookFailure: 'PATH is unreadable' })).toContain('PATH is unreadable')
  })

  it.each([
    [{ running: false, url: MCP_URL, trouble: 'could not listen on 127.0.0.1:8394' }, true],
    [{ running: true, url: MCP_URL, trouble: 'could not listen on 127.0.0.1:8394' }, false],
  ])('shows the endpoint trouble only while it is not running (%#)', (endpoint, shown) => {
    const html = draw({ step: 'agents', agents: [claude], endpoint })
    expect(html.includes('could not listen')).toBe(shown)
  })

  it('draws each result as a ✓ or ✗ line with what was said and the command line that ran', () => {
    const html = draw({
      step: 'agents',
      agents: [claude],
      selected: ['claude'],
      results: [
        { command: 'claude', ok: true, said: 'configured', ran: '/usr/local/bin/claude mcp add -s user' },
        { command: 'codex', ok: false, said: 'Error: already exists', ran: '' },
        { command: '', ok: false, said: 'the app is shutting down', ran: '' },
      ],
    })
    const lines = [...html.matchAll(/<li class="agent-result[^>]*>(.*?)<\/li>/g)].map(([, line]) => line)
    expect(lines.map(text)).toEqual([
      '✓ claude configured/usr/local/bin/claude mcp add -s user',
      '✗ codex Error: already exists',
      '✗ the app is shutting down',
    ])
    expect(html).toContain('<span class="agent-said">Error: already exists</span>')
    expect(html).toMatch(/data-agent="claude"[^>]*disabled=""/)
  })
})

describe('the files step', () => {
  it.each([
    ['/home/ada/.config/tevo', '/home/ada/.config/tevo'],
    [null, '~/.config/tevo'],
  ])('names the settings folder %s as %s, the rule file and the docs', (configHome, shown) => {
    const html = text(draw({ step: 'files', configHome }))
    expect(html).toContain(`We store your preferences in ${shown}.`)
    expect(html).toContain(
      'Default scoring rules can be overridden when a project has a tevo.json file at the root. For documentation on how to customize it check out the docs.',
    )
  })
})

describe('Walkthrough', () => {
  it('opens in the frame on the first step, greeting in the stored language', () => {
    fakeHost({})
    const html = renderToStaticMarkup(<Walkthrough settings={{ ...defaultSettings(), language: 'de' }} onFinish={() => {}} />)
    expect(html).toContain('class="frame-word">tevo</span>')
    expect(html).toMatch(/<section id="walkthrough"[^>]*>.*<h1[^>]*walkthrough-greeting[^>]*>hallo<\/h1>/)
  })
})
