import type { Tone } from '../lib/score-tone'

const TONES: Record<string, Tone> = { tighter: 'green', looser: 'red', unclear: 'yellow' }

/**
 * The colour a change is drawn in: green when it tightens, red when it loosens,
 * yellow when nobody can tell; none for a direction this page does not know.
 */
export function directionTone(direction: string): Tone | null {
  return Object.hasOwn(TONES, direction) ? TONES[direction] : null
}
