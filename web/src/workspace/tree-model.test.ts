import { describe, expect, it } from 'vitest'
import type { Change, TreeEntry } from '../lib/tree'
import { ancestors, buildTree, foldersAbove, shownEntries, visibleRows, type TreeNode } from './tree-model'

function entries(list: [string, Change][]): TreeEntry[] {
  return list.map(([path, change]) => ({ path, change }))
}

function find(node: TreeNode, path: string): TreeNode | undefined {
  if (node.path === path) return node
  for (const child of node.children) {
    const found = find(child, path)
    if (found) return found
  }
}

const listing = entries([
  ['Cargo.toml', 'same'],
  ['README.md', 'modified'],
  ['src/b.rs', 'deleted'],
  ['src/a.rs', 'same'],
  ['src/net/http.rs', 'added'],
  ['tests/z.rs', 'same'],
  ['Zebra/x.rs', 'same'],
  ['apple.rs', 'same'],
])

describe('buildTree', () => {
  const tree = buildTree(listing, new Map([['src/a.rs', 600], ['src/net/http.rs', 400], ['README.md', 2]]))

  it('puts folders first, then names in locale order', () => {
    expect(tree.children.map((node) => node.name)).toEqual(['src', 'tests', 'Zebra', 'apple.rs', 'Cargo.toml', 'README.md'])
    expect(find(tree, 'src')!.children.map((node) => node.name)).toEqual(['net', 'a.rs', 'b.rs'])
  })

  it.each<[string, Change, number]>([
    ['', 'modified', 1002],
    ['src', 'added', 1000],
    ['src/net', 'added', 400],
    ['src/b.rs', 'deleted', 0],
    ['tests', 'same', 0],
  ])('"%s" rolls up to %s with %i findings', (path, rolls, found) => {
    const node = find(tree, path)!
    expect([node.rolls, node.found]).toEqual([rolls, found])
  })

  it('keeps the entry on files only', () => {
    expect(find(tree, 'src/a.rs')!.entry).toEqual({ path: 'src/a.rs', change: 'same' })
    expect(find(tree, 'src')!.entry).toBeUndefined()
  })

  it('is an empty root without entries', () => {
    expect(buildTree([], new Map())).toEqual({ name: '', path: '', children: [], rolls: 'same', found: 0 })
  })
})

describe('shownEntries', () => {
  it.each([
    [false, 8],
    [true, 3],
  ])('only changed %s shows %i entries', (onlyChanged, count) => {
    expect(shownEntries(listing, onlyChanged)).toHaveLength(count)
  })
})

describe('ancestors', () => {
  it.each([
    ['a.rs', []],
    ['src/a.rs', ['src']],
    ['src/net/http.rs', ['src', 'src/net']],
  ])('%s lies below %j', (path, folders) => {
    expect(ancestors(path)).toEqual(folders)
  })
})

it('opens every folder on the way to a shown entry', () => {
  expect([...foldersAbove(shownEntries(listing, true))].sort()).toEqual(['src', 'src/net'])
})

describe('visibleRows', () => {
  const tree = buildTree(listing, new Map())
  const rows = (open: string[]) => visibleRows(tree, new Set(open)).map(({ node, depth }) => `${depth}:${node.name}`)

  it.each([
    [[], ['0:src', '0:tests', '0:Zebra', '0:apple.rs', '0:Cargo.toml', '0:README.md']],
    [['src'], ['0:src', '1:net', '1:a.rs', '1:b.rs', '0:tests', '0:Zebra', '0:apple.rs', '0:Cargo.toml', '0:README.md']],
    [['src/net'], ['0:src', '0:tests', '0:Zebra', '0:apple.rs', '0:Cargo.toml', '0:README.md']],
    [['src', 'src/net', 'tests'], ['0:src', '1:net', '2:http.rs', '1:a.rs', '1:b.rs', '0:tests', '1:z.rs', '0:Zebra', '0:apple.rs', '0:Cargo.toml', '0:README.md']],
  ])('with %j open', (open, shown) => {
    expect(rows(open)).toEqual(shown)
  })
})
