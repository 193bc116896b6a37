import { expect, it } from 'vitest'
import { fileKind } from './file-kind'

it.each([
  ['main.rs', 'rust'],
  ['Cargo.toml', 'config'],
  ['README.MD', 'doc'],
  ['index.tsx', 'script'],
  ['main.go', 'go'],
  ['.json', 'other'],
  ['Makefile', 'other'],
])('%s is %s', (name, kind) => {
  expect(fileKind(name)).toBe(kind)
})
