import { renderToStaticMarkup } from 'react-dom/server'
import { describe, expect, it } from 'vitest'
import type { Usage } from '../../lib/usage'
import { UsagePopover } from './UsagePopover'

const NOW = 1_750_000_000
const PLACE = { left: 460, bottom: 306, width: 280 }

function popover(fields: Partial<Usage>) {
  const usage: Usage = { provider: 'claude', source: 'status_line', observed_at: NOW - 30, windows: [], ...fields }
  return renderToStaticMarkup(<UsagePopover usage={usage} now={NOW} place={PLACE} />)
}

/** The text of each window row, its parts joined by " | ". */
function rows(html: string): string[] {
  return [...html.matchAll(/<li class="usage-window">(.*?)<\/li>/g)].map(([, row]) =>
    [...row.matchAll(/>([^<]+)</g)].map(([, text]) => text).join(' | '),
  )
}

/** The widths of the bars drawn, in order. */
function bars(html: string): string[] {
  return [...html.matchAll(/usage-bar-fill[^"]*" style="width:([^"]+)"/g)].map(([, width]) => width)
}

describe('UsagePopover', () => {
  it('sits where it is placed, under the id the end-to-end run looks for', () => {
    expect(popover({})).toMatch(
      /^<div id="usage-popover" class="usage-popover" role="dialog" aria-labelledby="usage-popover-title" tabindex="-1" style="left:460px;bottom:306px;width:280px"/,
    )
  })

  it('names the agent and its plan usage', () => {
    expect(popover({ provider: 'gemini' })).toContain('>Gemini <span class="usage-popover-plan">plan usage</span></h3>')
  })

  it.each<[string, Partial<Usage>, string | null]>([
    ['a status line read just now', {}, 'Status line · just now'],
    ['cached figures', { source: 'cache', observed_at: NOW - 3 * 3600 }, 'Cached · 3h ago'],
    ['no reading', { source: 'unavailable', observed_at: null }, null],
  ])('with %s says so under the name', (_, fields, age) => {
    const found = /<p class="usage-age">([^<]*)<\/p>/.exec(popover(fields))?.[1] ?? null
    expect(found).toBe(age)
  })

  it('lists each window with its value, bar and reset', () => {
    const html = popover({
      windows: [
        { label: '5-hour', used_percent: 42.25, resets_at: NOW + 90 },
        { label: 'Weekly', used_percent: 80, resets_at: NOW - 10 },
        { label: 'Weekly · opus', used_percent: null, resets_at: null },
        { label: 'Secondary', used_percent: 100, resets_at: NOW + 25 * 3600 },
      ],
    })
    expect(rows(html)).toEqual([
      '5-hour | 42.3% | Resets in 2m',
      'Weekly | — | Reset since last reading',
      'Weekly · opus | — | Reset time unavailable',
      'Secondary | 100% | Resets in 1d 1h',
    ])
    expect(bars(html)).toEqual(['42.25%', '100%'])
    expect(html).not.toContain('usage-none')
  })

  it('says when the agent gives no windows', () => {
    const html = popover({ provider: 'grok', source: 'unavailable', observed_at: null })
    expect(html).toContain('<p class="usage-none">Usage not available from Grok.</p>')
    expect(rows(html)).toEqual([])
  })
})
