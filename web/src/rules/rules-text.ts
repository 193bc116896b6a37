import type { RuleChange } from '../lib/rules'

export const RULES_INTRO =
  'Say what matters here. Changes are saved to this project’s tevo.json. You can tighten a rule or loosen it; every change says which way it went.'

export const RULES_NUMBERS =
  'Weight is the most a rule can deduct. At or below free it costs nothing; at full it costs the whole weight. Numbers save when you leave the field or press Enter.'

export const READING_RULES = 'reading rules…'

export const NOT_A_NUMBER = 'Enter a number. Nothing was saved.'

export const SAVED_UNCHANGED = 'saved · the effective rule is unchanged'

export const SAVING = 'saving…'

/** Said when the edit was written but the rules in force could not be listed afterwards. */
export function rereadFailure(error: string): string {
  return `Saved to tevo.json, but could not read the rules again: ${error}`
}

/** "tighter · weight: 20 → 25 · more points are at stake"; without a reason, no trailing part. */
export function changeLine({ direction, field, before, after, why }: RuleChange): string {
  const line = `${direction} · ${field}: ${before} → ${after}`
  return why ? `${line} · ${why}` : line
}

/** A rule's parameters as "max_lines: 1000 · depth: 2", in the order listed; empty without any. */
export function paramsText(params: Record<string, number>): string {
  return Object.entries(params)
    .map(([name, value]) => `${name}: ${value}`)
    .join(' · ')
}
