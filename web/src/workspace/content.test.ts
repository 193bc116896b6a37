import { expect, it } from 'vitest'
import { contentFor, type ContentState } from './content'

const everything: ContentState = { rulesShown: true, activeTab: 'a.rs', scored: true, scoreError: 'boom', scoring: true }

it.each<[Partial<ContentState>, string]>([
  [{}, 'rules'],
  [{ rulesShown: false }, 'file'],
  [{ rulesShown: false, activeTab: null }, 'report'],
  [{ rulesShown: false, activeTab: null, scored: false }, 'score-error'],
  [{ rulesShown: false, activeTab: null, scored: false, scoreError: null }, 'reading'],
  [{ rulesShown: false, activeTab: null, scored: false, scoreError: null, scoring: false }, 'waiting'],
])('%j shows %s', (state, content) => {
  expect(contentFor({ ...everything, ...state })).toBe(content)
})
