import { renderToStaticMarkup } from 'react-dom/server'
import { afterEach, describe, expect, it, vi } from 'vitest'
import { RecentList } from './RecentList'

afterEach(() => vi.useRealTimers())

const NOW = 1_750_000_000

function draw(projects: Parameters<typeof RecentList>[0]['projects']) {
  vi.useFakeTimers({ now: NOW * 1000 })
  return renderToStaticMarkup(<RecentList projects={projects} onOpen={() => {}} onForget={() => {}} />)
}

const text = (html: string, name: string) =>
  [...html.matchAll(new RegExp(`class="${name}"[^>]*>([^<]*)<`, 'g'))].map(([, inner]) => inner)

describe('RecentList', () => {
  const html = draw([
    { path: '/home/ada/src/tevo', name: 'tevo', scores: { quality: 85, security: 55 }, at: NOW - 300 },
    { path: '/notes', name: 'notes', at: NOW - 3 * 86400 },
  ])

  it('draws one row per project under "recent"', () => {
    expect(html).toContain('>recent</h2>')
    expect(html.match(/class="recent-row"/g)).toHaveLength(2)
  })

  it.each([
    ['recent-name', ['tevo', 'notes']],
    ['recent-age', ['5 minutes ago', '3 days ago']],
    ['recent-forget plain-button', ['×', '×']],
  ])('shows %s', (name, shown) => {
    expect(text(html, name)).toEqual(shown)
  })

  it('shortens long paths and keeps the full one as the tooltip', () => {
    expect(html).toContain('<span class="recent-path" title="/home/ada/src/tevo">…/src/tevo</span>')
    expect(html).toContain('<span class="recent-path" title="/notes">/notes</span>')
  })

  it('draws the category bars of each project', () => {
    expect([...html.matchAll(/class="category-bar[^"]*" title="([^"]*)"/g)].map(([, title]) => title)).toEqual([
      'security: 55',
      'quality: 85',
    ])
  })
})
