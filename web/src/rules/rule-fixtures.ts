import type { RuleChange, RuleInForce } from '../lib/rules'

/** A rule in force as the native side lists it, with what a test cares about changed. */
export function inForce(name: string, changes: Partial<RuleInForce> = {}): RuleInForce {
  return {
    name,
    category: 'security',
    language: 'rust',
    describes: `${name} describes`,
    remedy: `${name} remedy`,
    weight: 20,
    free: 0,
    full: 1,
    enabled: true,
    params: {},
    origin: 'default',
    ...changes,
  }
}

/** A change as set_rule reports it: shell-invocation's weight raised, unless told otherwise. */
export function ruleChange(changes: Partial<RuleChange> = {}): RuleChange {
  return {
    rule: 'shell-invocation',
    field: 'weight',
    before: '20',
    after: '25',
    direction: 'tighter',
    why: 'more points are at stake',
    ...changes,
  }
}
