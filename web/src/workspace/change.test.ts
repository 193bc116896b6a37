import { expect, it } from 'vitest'
import type { Change } from '../lib/tree'
import { strongerChange } from './change'

it.each<[Change, Change, Change]>([
  ['same', 'same', 'same'],
  ['same', 'deleted', 'deleted'],
  ['deleted', 'added', 'added'],
  ['added', 'deleted', 'added'],
  ['modified', 'added', 'modified'],
  ['deleted', 'modified', 'modified'],
  ['modified', 'same', 'modified'],
])('%s with %s rolls up to %s', (a, b, stronger) => {
  expect(strongerChange(a, b)).toBe(stronger)
})
