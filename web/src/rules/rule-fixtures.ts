import type { RuleInForce } from '../lib/rules'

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
