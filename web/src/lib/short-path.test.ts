import { describe, expect, it } from 'vitest'
import { shortPath } from './short-path'

describe('shortPath', () => {
  it.each([
    ['/', '/'],
    ['/src', '/src'],
    ['/src/tevo', '/src/tevo'],
    ['src/tevo', 'src/tevo'],
    ['/src/tevo/', '/src/tevo/'],
    ['/home/ada/src/tevo', '…/src/tevo'],
    ['/home/ada/src/tevo/', '…/src/tevo'],
    ['/home/ada/src/tevo//', '…/src/tevo'],
    ['home/ada/src', '…/ada/src'],
  ])('%s → %s', (path, short) => {
    expect(shortPath(path)).toBe(short)
  })
})
