import { renderToStaticMarkup } from 'react-dom/server'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import type { Usage } from '../../lib/usage'
import { UsageIndicator } from './UsageIndicator'
import { UsageRing } from './UsageRing'

const NOW = 1_750_000_000

beforeEach(() => {
  vi.useFakeTimers()
  vi.setSystemTime(NOW * 1000)
})
afterEach(() => vi.useRealTimers())

function usage(fields: Partial<Usage>): Usage {
  return { provider: 'claude', source: 'cache', observed_at: NOW - 120, windows: [], ...fields }
}

const RING = 2 * Math.PI * 10

/** The arc's share of the ring as drawn, null when only the track is there. */
function drawnShare(html: string): number | null {
  const offset = /stroke-dashoffset="([^"]+)"/.exec(html)?.[1]
  return offset === undefined ? null : 1 - Number(offset) / RING
}

describe('UsageIndicator', () => {
  it('draws nothing without usage', () => {
    expect(renderToStaticMarkup(<UsageIndicator usage={null} />)).toBe('')
  })

  it('draws a closed trigger the end-to-end run can find by its agent and label', () => {
    const shown = usage({
      provider: 'codex',
      windows: [
        { label: '5-hour', used_percent: 12, resets_at: NOW + 600 },
        { label: 'Weekly', used_percent: 55.55, resets_at: NOW + 86_400 },
      ],
    })
    const html = renderToStaticMarkup(<UsageIndicator usage={shown} />)
    expect(html).toMatch(/^<button type="button" class="usage-indicator" data-provider="codex"/)
    expect(html).toContain('aria-label="Codex plan usage: 55.6% Weekly"')
    expect(html).toContain('aria-expanded="false"')
    expect(html).not.toContain('usage-popover')
    expect(drawnShare(html)).toBeCloseTo(0.5555)
  })

  it.each<[string, Usage, string, number | null]>([
    ['no windows', usage({ provider: 'kimi', source: 'unavailable', observed_at: null }), 'Kimi plan usage', null],
    [
      'only a window that reset',
      usage({ windows: [{ label: 'Weekly', used_percent: 80, resets_at: NOW - 60 }] }),
      'Claude plan usage',
      null,
    ],
    ['a full window', usage({ windows: [{ label: '5-hour', used_percent: 100 }] }), 'Claude plan usage: 100% 5-hour', 1],
    ['an unused window', usage({ windows: [{ label: '5-hour', used_percent: 0 }] }), 'Claude plan usage: 0% 5-hour', 0],
  ])('labels and fills the ring for %s', (_, shown, label, share) => {
    const html = renderToStaticMarkup(<UsageIndicator usage={shown} />)
    expect(html).toContain(`aria-label="${label}"`)
    expect(drawnShare(html)).toEqual(share === null ? null : expect.closeTo(share))
  })

  it("masks the ring's centre with a mark of each agent's own", () => {
    const masks = (['claude', 'codex', 'grok', 'kimi', 'gemini'] as const).map(
      (provider) => /class="usage-logo" style="mask-image:url\(&quot;([^"]+)&quot;\)/.exec(
        renderToStaticMarkup(<UsageIndicator usage={usage({ provider })} />),
      )?.[1],
    )
    expect(masks.every(Boolean)).toBe(true)
    expect(new Set(masks).size).toBe(5)
  })

  it('draws an unknown agent without a mark', () => {
    const html = renderToStaticMarkup(<UsageIndicator usage={usage({ provider: 'aider' as Usage['provider'] })} />)
    expect(html).toContain('data-provider="aider"')
    expect(html).toContain('<span class="usage-logo" aria-hidden="true">')
  })
})

describe('UsageRing', () => {
  it.each([
    [20, 'green'],
    [75, 'yellow'],
    [95, 'red'],
  ])('draws %s%% in %s', (value, tone) => {
    expect(renderToStaticMarkup(<UsageRing value={value} />)).toContain(`usage-ring-arc tone-${tone}`)
  })
})
