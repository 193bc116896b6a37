import { describe, expect, it } from 'vitest'
import css from './tokens.css?raw'

// The custom properties the stylesheet sets, by selector.
function tokenBlocks(): Map<string, Map<string, string>> {
  const blocks = new Map<string, Map<string, string>>()
  for (const [, selector, body] of css.matchAll(/([^{}]+)\{([^{}]*--[^{}]*)\}/g)) {
    const key = selector.replace(/\/\*[\s\S]*?\*\//g, '').trim()
    const tokens = blocks.get(key) ?? new Map<string, string>()
    for (const [, name, value] of body.matchAll(/(--[\w-]+):\s*([^;]+);/g)) tokens.set(name, value.trim())
    blocks.set(key, tokens)
  }
  return blocks
}

const colours = (tokens: Map<string, string> | undefined) =>
  new Map([...(tokens ?? [])].filter(([, value]) => value.startsWith('#')))

describe('the colour tokens', () => {
  const blocks = tokenBlocks()
  const light = colours(blocks.get(':root'))
  const dark = colours(blocks.get(":root[data-theme='dark']"))
  const systemDark = colours(blocks.get(":root:not([data-theme='light'])"))

  it('give every light token a dark value', () => {
    expect(light.size).toBe(24)
    expect([...dark.keys()].sort()).toEqual([...light.keys()].sort())
  })

  it('are the same dark whether chosen or followed from the platform', () => {
    expect(systemDark).toEqual(dark)
  })

  it.each([
    ['--ground', '#f6f2e7', '#15161a'],
    ['--band-green', '#3fa574', '#2e7d5b'],
    ['--grid', '#241c1706', '#f2ebdc05'],
    ['--button', '#f0c14e', '#edbe52'],
    ['--code-function', '#3d5a9e', '#8fa9e8'],
  ])('%s is %s in light and %s in dark', (token, lightValue, darkValue) => {
    expect([light.get(token), dark.get(token)]).toEqual([lightValue, darkValue])
  })
})
