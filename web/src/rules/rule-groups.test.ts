import { describe, expect, it } from 'vitest'
import { inForce } from './rule-fixtures'
import { groupByCategory } from './rule-groups'

// Each rule written as "category/name", in the order the native side lists them.
const rules = (...names: string[]) =>
  names.map((written) => {
    const [category, name] = written.split('/')
    return inForce(name, { category })
  })

describe('groupByCategory', () => {
  it.each([
    ['no rules', rules(), []],
    [
      'the report’s order of categories, each keeping its rules’ order',
      rules('quality/b', 'security/c', 'legibility/a', 'quality/a', 'security/a'),
      ['security: c a', 'quality: b a', 'legibility: a'],
    ],
    [
      'categories the report does not know after the known ones, as met',
      rules('size/x', 'modularity/m', 'docs/y', 'size/z', 'containment/c'),
      ['containment: c', 'modularity: m', 'size: x z', 'docs: y'],
    ],
  ])('%s', (_, listed, groups) => {
    const grouped = groupByCategory(listed).map(
      ({ category, rules: inGroup }) => `${category}: ${inGroup.map((rule) => rule.name).join(' ')}`,
    )
    expect(grouped).toEqual(groups)
  })
})
