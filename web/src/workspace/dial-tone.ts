import type { Tone } from '../lib/score-tone'

/** The report's dials are stricter than the usual rings: green from 90, yellow from 50. */
export function dialTone(score: number): Tone {
  if (score >= 90) return 'green'
  if (score >= 50) return 'yellow'
  return 'red'
}
