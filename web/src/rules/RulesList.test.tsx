import { renderToStaticMarkup } from 'react-dom/server'
import { afterEach, describe, expect, it, vi } from 'vitest'
import type { RuleChange } from '../lib/rules'
import { fakeHost } from '../testing/fakes'
import { inForce } from './rule-fixtures'
import { createRulesEditor, NOT_READ, type Outcome, type RulesState } from './rules-editor'
import { RULES_INTRO, RULES_NUMBERS, SAVED_UNCHANGED } from './rules-text'
import { RulesList } from './RulesList'
import { RulesView } from './RulesView'

afterEach(() => vi.unstubAllGlobals())

const draw = (state: RulesState) =>
  renderToStaticMarkup(<RulesList state={state} onChange={() => {}} onCommitNumber={() => {}} />)

const read = (changes: Partial<RulesState> = {}): RulesState => ({
  ...NOT_READ,
  rules: [inForce('shell-invocation', { weight: 20, free: 0, full: 1 })],
  ...changes,
})

/** The markup of one rule, from its opening tag to the next rule's. */
function ruleHtml(html: string, name: string): string {
  const start = html.indexOf(`data-rule="${name}"`)
  const end = html.indexOf('<article', start)
  return html.slice(start, end < 0 ? undefined : end)
}

const disabledFields = (html: string) =>
  [...html.matchAll(/<(?:input|button)[^>]*data-field="\w+"[^>]*>/g)].filter(([tag]) => tag.includes('disabled'))

describe('RulesList', () => {
  it('heads the view with its title and both sentences, then says it is reading', () => {
    const html = draw(NOT_READ)
    expect(html).toMatch(/^<section id="rules-view" class="rules-view"><h2 class="rules-title">Rules<\/h2>/)
    expect(html).toContain(`<p class="rules-intro">${RULES_INTRO}</p><p class="rules-intro">${RULES_NUMBERS}</p>`)
    expect(html).toContain('reading rules…')
  })

  it('shows a failed read in red instead of rules', () => {
    const html = draw({ ...NOT_READ, failure: '/src/a/tevo.json: permission denied' })
    expect(html).toContain('<p class="rules-failure" role="alert">/src/a/tevo.json: permission denied</p>')
    expect(html).not.toContain('reading rules…')
  })

  it('groups the rules under their categories in the report’s order, unknown ones last', () => {
    const html = draw(
      read({
        rules: [
          inForce('oversized-files', { category: 'modularity' }),
          inForce('custom', { category: 'size' }),
          inForce('shell-invocation', { category: 'security' }),
        ],
      }),
    )
    const order = [...html.matchAll(/data-category="(\w+)"><h3 class="rules-category">\w+<\/h3><article[^>]*data-rule="([\w-]+)"/g)]
    expect(order.map(([, category, rule]) => `${category} ${rule}`)).toEqual([
      'security shell-invocation',
      'modularity oversized-files',
      'size custom',
    ])
  })

  it('draws a rule’s settings with a hook for every field', () => {
    const rule = inForce('oversized-files', { enabled: false, weight: 25, free: 3.5, full: 12, params: { max_lines: 1000, depth: 2 } })
    const html = draw(read({ rules: [rule] }))
    expect(html).toContain('<span class="rules-id">oversized-files</span><span class="rules-language">rust</span>')
    expect(html).toContain('oversized-files describes')
    expect(html).toMatch(/<button[^>]*role="switch" aria-checked="false"[^>]*data-field="enabled"[^>]*>.*>off</)
    for (const [field, value] of [['weight', '25'], ['free', '3.5'], ['full', '12']])
      expect(html).toMatch(new RegExp(`>${field}</span><input[^>]*data-field="${field}"[^>]*value="${value}"`))
    expect(html).toContain('<p class="rules-params">max_lines: 1000 · depth: 2</p>')
    expect(html).toContain('oversized-files remedy')
    expect(disabledFields(html)).toEqual([])
  })

  it.each([
    ['project', 'tevo.json · this project', true],
    ['global', 'your settings', false],
    ['env', 'an environment variable', false],
    ['default', 'default', false],
    ['elsewhere', 'elsewhere', false],
  ] as const)('labels the origin %s “%s”, with the accent border only for the project', (origin, label, marked) => {
    const html = draw(read({ rules: [inForce('shell-invocation', { origin: origin as 'project' })] }))
    expect(html).toContain(`<span class="rules-origin">${label}</span>`)
    expect(html.includes('class="rules-rule from-project"')).toBe(marked)
  })
})

describe('what a change came to', () => {
  const change = (direction: RuleChange['direction'], why: string): RuleChange => ({
    rule: 'shell-invocation',
    field: 'weight',
    before: '20',
    after: '25',
    direction,
    why,
  })
  const saved = (changes: RuleChange[], rereadFailure: string | null = null): Outcome => ({
    kind: 'saved',
    rule: 'shell-invocation',
    changes,
    rereadFailure,
  })

  it.each([
    [
      'each change in its direction’s class and colour',
      saved([change('tighter', 'more points are at stake'), change('looser', 'fewer points are at stake'), change('unclear', '')]),
      [
        '<li class="rule-change rule-change-tighter tone-green">tighter · weight: 20 → 25 · more points are at stake</li>',
        '<li class="rule-change rule-change-looser tone-red">looser · weight: 20 → 25 · fewer points are at stake</li>',
        '<li class="rule-change rule-change-unclear tone-yellow">unclear · weight: 20 → 25</li>',
      ],
    ],
    ['no change', saved([]), [`<p class="rule-unchanged">${SAVED_UNCHANGED}</p>`]],
    [
      'a save that could not be read again',
      saved([], 'poisoned lock: another task failed inside'),
      [
        `<p class="rule-unchanged">${SAVED_UNCHANGED}</p>`,
        '<p class="rule-failure">Saved to tevo.json, but could not read the rules again: poisoned lock: another task failed inside</p>',
      ],
    ],
    [
      'a refusal, as it came',
      { kind: 'refused', rule: 'shell-invocation', text: 'weight expects a number' } as Outcome,
      ['<p class="rule-failure" role="alert">weight expects a number</p>'],
    ],
  ])('shows %s under the rule changed', (_, outcome, lines) => {
    const html = draw(read({ rules: [inForce('shell-invocation'), inForce('zz-other')], outcome }))
    for (const line of lines) expect(ruleHtml(html, 'shell-invocation')).toContain(line)
    expect(ruleHtml(html, 'zz-other')).not.toMatch(/rule-(change|unchanged|failure)/)
  })
})

describe('RulesView against the native side', () => {
  it('starts by reading', () => {
    expect(renderToStaticMarkup(<RulesView path="/src/a" onChanged={() => {}} />)).toContain('reading rules…')
  })

  it('while a change saves, says so at its rule, shows the value asked for and disables every field', async () => {
    fakeHost({
      rules_in_force: { value: [inForce('discarded-check'), inForce('shell-invocation', { category: 'quality' })] },
      set_rule: { error: 'free must stay below full' },
    })
    const editor = createRulesEditor('/src/a', () => {}, () => {})
    await editor.load()

    const saving = editor.commitNumber('shell-invocation', 'free', '7')
    const during = draw(editor.state())
    expect(ruleHtml(during, 'shell-invocation')).toContain('<span class="rule-saving">saving…</span>')
    expect(ruleHtml(during, 'discarded-check')).not.toContain('saving…')
    expect(ruleHtml(during, 'shell-invocation')).toMatch(/data-field="free"[^>]*value="7"/)
    expect(disabledFields(during)).toHaveLength(8)

    // Refused: the field shows the rule's own value again.
    await saving
    const after = draw(editor.state())
    expect(after).not.toContain('saving…')
    expect(disabledFields(after)).toEqual([])
    expect(ruleHtml(after, 'shell-invocation')).toMatch(/data-field="free"[^>]*value="0"/)
    expect(ruleHtml(after, 'shell-invocation')).toContain('<p class="rule-failure" role="alert">free must stay below full</p>')
  })
})
