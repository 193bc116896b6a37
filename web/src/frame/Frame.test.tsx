import { renderToStaticMarkup } from 'react-dom/server'
import { describe, expect, it } from 'vitest'
import { Frame } from './Frame'

describe('Frame', () => {
  it('puts the four bands in order, the product word in the header and the content in main', () => {
    const html = renderToStaticMarkup(<Frame>content</Frame>)
    expect([...html.matchAll(/class="band-(\w+)"/g)].map(([, band]) => band)).toEqual(['green', 'red', 'yellow', 'brown'])
    expect(html).toContain('<span class="frame-word">tevo</span>')
    expect(html).toContain('<main class="frame-main">content</main>')
  })

  it.each([
    [undefined, false],
    [<span>agents</span>, true],
  ])('has a pinned footer only when given one (%#)', (footer, shown) => {
    expect(renderToStaticMarkup(<Frame footer={footer}>content</Frame>).includes('frame-footer')).toBe(shown)
  })
})
