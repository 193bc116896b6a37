import { renderToStaticMarkup } from 'react-dom/server'
import { describe, expect, it } from 'vitest'
import { AgentsFooter, NO_AGENTS } from './AgentsFooter'

describe('AgentsFooter', () => {
  it.each([
    ['no agents configured says so', [], true],
    ['configured agents say nothing until they are looked up', ['claude'], false],
  ])('%s', (_, mcp: string[], saysNone) => {
    const html = renderToStaticMarkup(<AgentsFooter mcp={mcp} />)
    expect(html.includes(NO_AGENTS)).toBe(saysNone)
    expect(html).not.toContain('✓')
    expect(html).toContain('Settings</button>')
  })

  it('keeps the settings note folded at first', () => {
    expect(renderToStaticMarkup(<AgentsFooter mcp={[]} />)).not.toContain('settings-note')
  })
})
