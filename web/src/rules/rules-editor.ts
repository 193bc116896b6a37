import { rulesInForce, setRule, type RuleChange, type RuleInForce, type SetRuleResult } from '../lib/rules'
import { parseNumberEntry } from './number-entry'
import { NOT_A_NUMBER } from './rules-text'

/** The settings of a rule that the view edits. */
export type NumberField = 'weight' | 'free' | 'full'
export type EditableField = 'enabled' | NumberField

/** The one change in flight: its rule, its field and the value asked for. */
export interface Saving {
  rule: string
  field: EditableField
  value: number | boolean
}

/** What the last change came to, shown under its rule. */
export type Outcome =
  | { kind: 'saved'; rule: string; changes: RuleChange[]; rereadFailure: string | null }
  | { kind: 'refused'; rule: string; text: string }

export interface RulesState {
  /** null until the first read answers. */
  rules: RuleInForce[] | null
  /** Why the first read failed. */
  failure: string | null
  saving: Saving | null
  outcome: Outcome | null
}

export const NOT_READ: RulesState = { rules: null, failure: null, saving: null, outcome: null }

export interface RulesEditor {
  state(): RulesState
  /** Reads the rules in force. */
  load(): Promise<void>
  /** Saves one setting; ignored while another change is in flight. */
  change(rule: string, field: EditableField, value: number | boolean): Promise<void>
  /** Saves the text typed into a number field when it is a number different from the rule's. */
  commitNumber(rule: string, field: NumberField, text: string): Promise<void>
}

/**
 * The rules of one repository and the edits made to them, one at a time.
 * Every new state goes to `publish`; `onChanged` is told after each saved edit,
 * for the score to be read again.
 */
export function createRulesEditor(path: string, onChanged: () => void, publish: (state: RulesState) => void): RulesEditor {
  let state = NOT_READ

  function update(next: Partial<RulesState>): void {
    state = { ...state, ...next }
    publish(state)
  }

  async function load(): Promise<void> {
    try {
      update({ rules: await rulesInForce(path), failure: null })
    } catch (error) {
      update({ failure: String(error) })
    }
  }

  async function change(rule: string, field: EditableField, value: number | boolean): Promise<void> {
    if (state.saving !== null || state.rules === null) return
    update({ saving: { rule, field, value }, outcome: null })
    let result: SetRuleResult
    try {
      result = await setRule(path, rule, field, value, '')
    } catch (error) {
      // The rule was never touched, so clearing the change shows its old value again.
      update({ saving: null, outcome: { kind: 'refused', rule, text: String(error) } })
      return
    }
    const saved: Outcome = { kind: 'saved', rule, changes: result.changes, rereadFailure: null }
    update({ rules: updatedInPlace(state.rules!, rule, field, value), outcome: saved })
    onChanged()
    // The change stays in flight until the rules are read again: a second edit
    // answered before this read would otherwise be overwritten by it.
    try {
      update({ rules: await rulesInForce(path), saving: null })
    } catch (error) {
      update({ saving: null, outcome: { ...saved, rereadFailure: String(error) } })
    }
  }

  async function commitNumber(rule: string, field: NumberField, text: string): Promise<void> {
    const current = state.rules?.find((candidate) => candidate.name === rule)
    if (state.saving !== null || !current) return
    const value = parseNumberEntry(text)
    if (value === null) update({ outcome: { kind: 'refused', rule, text: NOT_A_NUMBER } })
    else if (value !== current[field]) await change(rule, field, value)
  }

  return { state: () => state, load, change, commitNumber }
}

function updatedInPlace(rules: RuleInForce[], name: string, field: EditableField, value: number | boolean): RuleInForce[] {
  return rules.map((rule) => (rule.name === name ? { ...rule, [field]: value, origin: 'project' } : rule))
}
