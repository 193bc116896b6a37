import { describe, expect, it } from 'vitest'
import { orderedScores } from './categories'

describe('orderedScores', () => {
  it.each([
    ['nothing', {}, []],
    [
      'the known categories in their fixed order',
      { legibility: 5, quality: 3, security: 1, modularity: 4, containment: 2 },
      ['security', 'containment', 'quality', 'modularity', 'legibility'],
    ],
    [
      'unknown ones after, in the order received',
      { zeta: 9, quality: 3, alpha: 8, security: 1 },
      ['security', 'quality', 'zeta', 'alpha'],
    ],
    ['only unknown ones', { performance: 1, docs: 2 }, ['performance', 'docs']],
  ])('%s', (_, scores: Record<string, number>, order) => {
    const ordered = orderedScores(scores)
    expect(ordered.map(([category]) => category)).toEqual(order)
    for (const [category, score] of ordered) expect(score).toBe(scores[category])
  })
})
