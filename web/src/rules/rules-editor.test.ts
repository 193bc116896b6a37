import { afterEach, describe, expect, it, vi } from 'vitest'
import type { RuleInForce } from '../lib/rules'
import { fakeHost, type Reply } from '../testing/fakes'
import { inForce, ruleChange } from './rule-fixtures'
import { createRulesEditor, type RulesState } from './rules-editor'
import { NOT_A_NUMBER } from './rules-text'

afterEach(() => vi.unstubAllGlobals())

const ENV_REFUSAL =
  "'shell-invocation' is overridden by an environment variable, which beats the file. Unset it before editing rules here."

const tighter = ruleChange()

const listed = (): RuleInForce[] => [
  inForce('discarded-check', { weight: 30 }),
  inForce('shell-invocation', { origin: 'global' }),
]

/**
 * An editor of /src/a over the fake host. `replies` stays live: a test changes
 * an answer between calls by assigning to it.
 */
function editor(replies: Record<string, Reply>) {
  const calls = fakeHost(replies)
  const onChanged = vi.fn()
  const published: RulesState[] = []
  const rules = createRulesEditor('/src/a', onChanged, (state) => published.push(state))
  return { rules, calls, onChanged, published, commands: () => calls.map((call) => call.cmd) }
}

const rule = (state: RulesState, name: string) => state.rules?.find((candidate) => candidate.name === name)

describe('reading the rules', () => {
  it('has nothing and no failure until the first read answers', async () => {
    const { rules } = editor({ rules_in_force: { value: listed() } })
    expect(rules.state()).toMatchObject({ rules: null, failure: null })
    await rules.load()
    expect(rules.state().rules?.map((read) => read.name)).toEqual(['discarded-check', 'shell-invocation'])
  })

  it('keeps the failure text of the read', async () => {
    const { rules } = editor({ rules_in_force: { error: '/src/a/tevo.json is not valid JSON: expected value at line 1' } })
    await rules.load()
    expect(rules.state()).toMatchObject({ rules: null, failure: '/src/a/tevo.json is not valid JSON: expected value at line 1' })
  })
})

describe('a change', () => {
  it.each([
    ['weight', 25],
    ['enabled', false],
  ] as const)('of %s saves it, tells the workspace and shows the rules read again', async (field, value) => {
    const replies: Record<string, Reply> = { rules_in_force: { value: listed() }, set_rule: { value: { changes: [tighter] } } }
    const { rules, calls, onChanged, commands } = editor(replies)
    await rules.load()
    const reread = [
      inForce('discarded-check', { weight: 30 }),
      inForce('shell-invocation', { origin: 'project', weight: 25, remedy: 'read again' }),
    ]
    replies.rules_in_force = { value: reread }

    await rules.change('shell-invocation', field, value)

    expect(commands()).toEqual(['rules_in_force', 'set_rule', 'rules_in_force'])
    expect(calls[1].args).toEqual({ path: '/src/a', rule: 'shell-invocation', field, value, why: '' })
    expect(onChanged).toHaveBeenCalledTimes(1)
    expect(rules.state()).toEqual({
      rules: reread,
      failure: null,
      saving: null,
      outcome: { kind: 'saved', rule: 'shell-invocation', changes: [tighter], rereadFailure: null },
    })
  })

  it('that saved but cannot be read again keeps the rule updated in place and says so', async () => {
    const replies: Record<string, Reply> = { rules_in_force: { value: listed() }, set_rule: { value: { changes: [] } } }
    const { rules, onChanged } = editor(replies)
    await rules.load()
    replies.rules_in_force = { error: 'poisoned lock: another task failed inside' }

    await rules.change('shell-invocation', 'free', 0.5)

    expect(onChanged).toHaveBeenCalledTimes(1)
    const state = rules.state()
    expect(rule(state, 'shell-invocation')).toEqual(inForce('shell-invocation', { free: 0.5, origin: 'project' }))
    expect(rule(state, 'discarded-check')).toEqual(listed()[0])
    expect(state.saving).toBeNull()
    expect(state.outcome).toEqual({
      kind: 'saved',
      rule: 'shell-invocation',
      changes: [],
      rereadFailure: 'poisoned lock: another task failed inside',
    })
  })

  it('that is refused shows the refusal as it comes and leaves the rule as it was', async () => {
    const { rules, onChanged, commands } = editor({ rules_in_force: { value: listed() }, set_rule: { error: ENV_REFUSAL } })
    await rules.load()

    await rules.change('shell-invocation', 'weight', 25)

    expect(commands()).toEqual(['rules_in_force', 'set_rule'])
    expect(onChanged).not.toHaveBeenCalled()
    expect(rules.state()).toEqual({
      rules: listed(),
      failure: null,
      saving: null,
      outcome: { kind: 'refused', rule: 'shell-invocation', text: ENV_REFUSAL },
    })
  })

  it('is the only one in flight until the rules are read again', async () => {
    const { rules, commands, published } = editor({ rules_in_force: { value: listed() }, set_rule: { value: { changes: [] } } })
    await rules.load()

    const first = rules.change('shell-invocation', 'weight', 25)
    const ignored = [
      rules.change('discarded-check', 'enabled', false),
      rules.commitNumber('discarded-check', 'full', '4'),
      rules.commitNumber('discarded-check', 'full', 'abc'),
    ]
    expect(rules.state().saving).toEqual({ rule: 'shell-invocation', field: 'weight', value: 25 })
    await Promise.all([first, ...ignored])

    expect(commands()).toEqual(['rules_in_force', 'set_rule', 'rules_in_force'])
    // From the call to the end of the second read, every state says the change is in flight.
    const during = published.slice(published.findIndex((state) => state.saving !== null), -1)
    expect(during.length).toBeGreaterThan(1)
    expect(during.every((state) => state.saving?.rule === 'shell-invocation')).toBe(true)
    expect(rules.state().saving).toBeNull()
    expect(rules.state().outcome).toMatchObject({ kind: 'saved', rule: 'shell-invocation' })
  })

  it('clears the outcome of the change before it', async () => {
    const replies: Record<string, Reply> = { rules_in_force: { value: listed() }, set_rule: { error: ENV_REFUSAL } }
    const { rules } = editor(replies)
    await rules.load()
    await rules.change('shell-invocation', 'weight', 25)
    replies.set_rule = { value: { changes: [] } }
    const pending = rules.change('discarded-check', 'weight', 10)
    expect(rules.state().outcome).toBeNull()
    await pending
    expect(rules.state().outcome).toMatchObject({ kind: 'saved', rule: 'discarded-check' })
  })
})

describe('a number typed into a field (weight 20)', () => {
  it.each([
    ['25', 25],
    [' 3 ', 3],
    ['2.5', 2.5],
    ['1e3', 1000],
  ])('%j saves %d', async (text, value) => {
    const { rules, calls } = editor({ rules_in_force: { value: listed() }, set_rule: { value: { changes: [] } } })
    await rules.load()
    await rules.commitNumber('shell-invocation', 'weight', text)
    expect(calls.filter((call) => call.cmd === 'set_rule').map((call) => call.args.value)).toEqual([value])
  })

  it.each([
    ['the same number', '20', null],
    ['the same number written otherwise', ' 20.0 ', null],
    ['nothing', '', NOT_A_NUMBER],
    ['words', 'abc', NOT_A_NUMBER],
  ])('%s (%j) saves nothing', async (_, text, said) => {
    const { rules, commands } = editor({ rules_in_force: { value: listed() } })
    await rules.load()
    await rules.commitNumber('shell-invocation', 'weight', text)
    expect(commands()).toEqual(['rules_in_force'])
    expect(rules.state().rules).toEqual(listed())
    expect(rules.state().outcome).toEqual(said && { kind: 'refused', rule: 'shell-invocation', text: said })
  })
})
