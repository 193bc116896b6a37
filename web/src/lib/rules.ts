import { invoke } from '../host'

/** Where a rule's settings come from: tevo.json, the person's global rules, an environment variable, or the catalogue. */
export type Origin = 'project' | 'global' | 'env' | 'default'

/** One rule as it is in force for a repository, as `rules_in_force` answers it. */
export interface RuleInForce {
  /** The rule id. */
  name: string
  category: string
  language: string
  describes: string
  remedy: string
  /** The most the rule can deduct from its category. */
  weight: number
  /** At or below this the rule costs nothing. */
  free: number
  /** At or above this the rule costs its whole weight. */
  full: number
  enabled: boolean
  params: Record<string, number>
  origin: Origin
}

/** Which way a change moved the standard. */
export type Direction = 'tighter' | 'looser' | 'unclear'

/** One setting a saved edit changed, with the values as text. */
export interface RuleChange {
  /** Empty for settings of the whole configuration. */
  rule: string
  field: string
  before: string
  after: string
  direction: Direction
  why: string
}

/** What `set_rule` answers once the edit is written to tevo.json. */
export interface SetRuleResult {
  /** Empty when the effective rule did not change. */
  changes: RuleChange[]
  /** True when there is a change and every change tightens. */
  tightens: boolean
  source: 'project'
}

/** The rules in force for the repository, in id order. Rejects with the failure text; outside the app with the reason. */
export function rulesInForce(path: string): Promise<RuleInForce[]> {
  return invoke<RuleInForce[]>('rules_in_force', { path })
}

/**
 * Writes one setting of one rule to the project's tevo.json; `field` is
 * "enabled", "weight", "free", "full" or a parameter's name. Rejects with the
 * native side's refusal (an environment override, a value it cannot take);
 * outside the app with the reason.
 */
export function setRule(
  path: string,
  rule: string,
  field: string,
  value: number | boolean,
  why: string,
): Promise<SetRuleResult> {
  return invoke<SetRuleResult>('set_rule', { path, rule, field, value, why })
}
