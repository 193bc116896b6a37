import { renderToStaticMarkup } from 'react-dom/server'
import { describe, expect, it } from 'vitest'
import type { RuleResult, ScoreResult } from '../lib/score'
import { NOTHING_FOUND } from './report-text'
import { ReportView } from './ReportView'

function rule(name: string, deducted: number, capped: boolean, total: number, lines: number[]): RuleResult {
  return {
    rule: name,
    category: 'security',
    deducted,
    capped,
    describes: `${name} describes`,
    remedy: `${name} remedy`,
    total_findings: total,
    findings: lines.map((line) => ({ file: 'src/main.rs', line, what: `${name} here` })),
  }
}

function score(rules: RuleResult[]): ScoreResult {
  return {
    id: 'tree:1',
    report: { scores: { legibility: 95, zeta: 10, security: 90, quality: 49 }, scan: { files: 3, lines: 40, tevo: '0.1.22' }, rules },
    ms: 42,
    cached: false,
    rules: null,
  }
}

const render = (result: ScoreResult) => renderToStaticMarkup(<ReportView score={result} onOpenFinding={() => {}} />)

describe('ReportView', () => {
  it('draws one dial per category in order, with the dials’ own thresholds', () => {
    const html = render(score([]))
    const dials = [...html.matchAll(/class="dial" data-category="(\w+)"><svg class="score-ring tone-(\w+)"/g)]
    expect(dials.map(([, category, tone]) => `${category} ${tone}`)).toEqual([
      'security green',
      'quality red',
      'legibility green',
      'zeta red',
    ])
    expect(html).toContain('<figcaption>Security</figcaption>')
  })

  it('says when nothing was found', () => {
    const html = render(score([rule('quiet', 0, false, 0, [])]))
    expect(html).toContain(NOTHING_FOUND)
    expect(html).not.toContain('rule-row')
  })

  it('lists the rules that found something, largest deduction first, with their findings', () => {
    const html = render(score([rule('small', 2, false, 1, [3]), rule('big', 30, true, 27, [9, 1])]))
    expect(html).toContain('28 findings · 2 rules')
    expect(html.indexOf('data-rule="big"')).toBeLessThan(html.indexOf('data-rule="small"'))
    expect(html).toContain('title="points off this category">−30<')
    expect(html).toContain('title="the deduction hit its ceiling"> (capped)<')
    expect(html).toContain('<span class="finding-place">src/main.rs:9</span><span class="finding-what">big here</span>')
    expect(html).toContain('and 25 more')
    expect(html).toContain('big remedy')
    expect(html.match(/title="the deduction hit its ceiling"/g)).toHaveLength(1)
  })

  it('tells how the read went', () => {
    expect(render(score([]))).toContain('3 files · 40 lines · 0.04s · tevo 0.1.22 · tevo’s default rules')
  })
})
