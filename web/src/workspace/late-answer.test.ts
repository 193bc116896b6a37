import { expect, it } from 'vitest'
import type { ScoreResult } from '../lib/score'
import { replacesHeld } from './late-answer'

function score(id: string): ScoreResult {
  return { id, report: {}, ms: 1, cached: false, rules: null }
}

it.each([
  ['nothing held yet', null, 'tree:old', 'tree:new', true],
  ['the same tree scored again', score('tree:a'), 'tree:a', 'tree:b', true],
  ['the tree listed now', score('tree:old'), 'tree:new', 'tree:new', true],
  ['an older tree, late', score('tree:new'), 'tree:old', 'tree:new', false],
  ['an older tree while a third is listed', score('tree:b'), 'tree:a', 'tree:c', false],
])('%s: replaces %s', (_, held, arriving, listed, replaces) => {
  expect(replacesHeld(held, score(arriving), listed)).toBe(replaces)
})
