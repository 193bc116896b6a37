import { describe, expect, it } from 'vitest'
import { appendTab, closeTab, moveTab, NO_TABS, openTab, type Tabs } from './tabs'

const three: Tabs = { paths: ['a', 'b', 'c'], active: 'b' }

describe('openTab', () => {
  it.each<[string, Tabs, string, Tabs]>([
    ['the first one', NO_TABS, 'a', { paths: ['a'], active: 'a' }],
    ['an open one, activated', three, 'c', { paths: ['a', 'b', 'c'], active: 'c' }],
    ['a new one, in the active one’s place', three, 'x', { paths: ['a', 'x', 'c'], active: 'x' }],
    ['a new one without an active tab, appended', { paths: ['a'], active: null }, 'x', { paths: ['a', 'x'], active: 'x' }],
  ])('%s', (_, tabs, path, opened) => {
    expect(openTab(tabs, path)).toEqual(opened)
  })
})

describe('appendTab', () => {
  it.each<[Tabs, string, Tabs]>([
    [three, 'x', { paths: ['a', 'b', 'c', 'x'], active: 'x' }],
    [three, 'a', { paths: ['a', 'b', 'c'], active: 'a' }],
  ])('dropping %s', (tabs, path, dropped) => {
    expect(appendTab(tabs, path)).toEqual(dropped)
  })
})

describe('closeTab', () => {
  it.each<[string, Tabs, string, Tabs]>([
    ['the active middle one: its right-hand neighbour', three, 'b', { paths: ['a', 'c'], active: 'c' }],
    ['the active last one: the new last one', { ...three, active: 'c' }, 'c', { paths: ['a', 'b'], active: 'b' }],
    ['the only one: none', { paths: ['a'], active: 'a' }, 'a', NO_TABS],
    ['an inactive one: the active stays', three, 'a', { paths: ['b', 'c'], active: 'b' }],
    ['one not open: nothing', three, 'x', three],
  ])('%s', (_, tabs, path, closed) => {
    expect(closeTab(tabs, path)).toEqual(closed)
  })
})

describe('moveTab', () => {
  it.each<[number, number, string[]]>([
    [0, 2, ['b', 'c', 'a']],
    [2, 0, ['c', 'a', 'b']],
    [1, 1, ['a', 'b', 'c']],
    [0, 5, ['a', 'b', 'c']],
  ])('from %i onto %i', (from, to, paths) => {
    expect(moveTab(three, from, to)).toEqual({ paths, active: 'b' })
  })
})
