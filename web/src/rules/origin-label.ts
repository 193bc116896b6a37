import type { Origin } from '../lib/rules'

const LABELS: Record<Origin, string> = {
  project: 'tevo.json · this project',
  global: 'your settings',
  env: 'an environment variable',
  default: 'default',
}

/** Where a rule's settings come from, in words; an origin this page does not know is shown as it came. */
export function originLabel(origin: string): string {
  return Object.hasOwn(LABELS, origin) ? LABELS[origin as Origin] : origin
}
