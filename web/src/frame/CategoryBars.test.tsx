import { renderToStaticMarkup } from 'react-dom/server'
import { describe, expect, it } from 'vitest'
import { CategoryBars } from './CategoryBars'

// Each bar as its tooltip, tone and fill height.
function bars(scores: Record<string, number>) {
  const html = renderToStaticMarkup(<CategoryBars scores={scores} />)
  return [...html.matchAll(/class="category-bar tone-(\w+)" title="([^"]*)"><span class="category-bar-fill" style="height:([^"]*)"/g)].map(
    ([, tone, title, height]) => ({ title, tone, height }),
  )
}

describe('CategoryBars', () => {
  it('draws the known categories first, then the others as received', () => {
    expect(bars({ extra: 70, legibility: 90, security: 40 }).map((bar) => bar.title)).toEqual([
      'security: 40',
      'legibility: 90',
      'extra: 70',
    ])
  })

  it.each([
    [80, 'green', '80%'],
    [79.5, 'yellow', '79.5%'],
    [60, 'yellow', '60%'],
    [59, 'red', '59%'],
    [140, 'green', '100%'],
    [-3, 'red', '0%'],
  ])('fills a score of %s in %s to %s', (score, tone, height) => {
    expect(bars({ quality: score })).toEqual([{ title: `quality: ${score}`, tone, height }])
  })

  it('draws nothing for no scores', () => {
    expect(bars({})).toEqual([])
  })
})
