import { renderToStaticMarkup } from 'react-dom/server'
import { describe, expect, it } from 'vitest'
import { ScoreRing } from './ScoreRing'

const CIRCUMFERENCE = 2 * Math.PI * 28

function ring(html: string) {
  return {
    tone: /score-ring tone-(\w+)/.exec(html)?.[1],
    centre: /<text[^>]*>([^<]*)<\/text>/.exec(html)?.[1],
    gap: Number(/stroke-dashoffset="([^"]+)"/.exec(html)?.[1]),
  }
}

describe('ScoreRing', () => {
  it.each([
    [100, 'green', '100', 0],
    [80, 'green', '80', 0.2],
    [79.6, 'yellow', '80', 0.204],
    [60, 'yellow', '60', 0.4],
    [59.9, 'red', '60', 0.401],
    [0, 'red', '0', 1],
    [120, 'green', '120', 0],
    [-10, 'red', '-10', 1],
  ])('draws %s in %s with %s in the centre', (score, tone, centre, emptyShare) => {
    const drawn = ring(renderToStaticMarkup(<ScoreRing score={score} />))
    expect(drawn.tone).toBe(tone)
    expect(drawn.centre).toBe(centre)
    expect(drawn.gap).toBeCloseTo(CIRCUMFERENCE * emptyShare)
  })

  it('draws a radius of 28 in a 62-unit box', () => {
    const html = renderToStaticMarkup(<ScoreRing score={50} />)
    expect(html).toContain('viewBox="0 0 62 62"')
    expect(html.match(/ r="28"/g)).toHaveLength(2)
  })

  it.each([
    [undefined, false],
    [800, true],
  ])('with a transition time of %s animates: %s', (transitionMs, animates) => {
    const html = renderToStaticMarkup(<ScoreRing score={50} transitionMs={transitionMs} />)
    expect(html.includes('transition:stroke-dashoffset 800ms')).toBe(animates)
  })

  it('takes the tone it is given over its own', () => {
    expect(ring(renderToStaticMarkup(<ScoreRing score={95} tone="red" />)).tone).toBe('red')
  })
})
