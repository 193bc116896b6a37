import { describe, expect, it } from 'vitest'
import type { Usage, UsageWindow } from '../../lib/usage'
import { ageLine, noUsageText, percent, providerName, resetText, ringLabel } from './usage-text'

const NOW = 1_750_000_000

function usage(fields: Partial<Usage>): Usage {
  return { provider: 'claude', source: 'status_line', observed_at: NOW, windows: [], ...fields }
}

describe('providerName', () => {
  it.each([
    ['claude', 'Claude'],
    ['codex', 'Codex'],
    ['grok', 'Grok'],
    ['kimi', 'Kimi'],
    ['gemini', 'Gemini'],
    ['aider', 'aider'],
  ])('names %s %s', (provider, name) => {
    expect(providerName(provider)).toBe(name)
  })
})

describe('percent', () => {
  it.each([
    [0, '0%'],
    [100, '100%'],
    [64, '64%'],
    [55.55, '55.6%'],
    [33.333, '33.3%'],
    [12.04, '12%'],
    [99.96, '100%'],
    [0.05, '0.1%'],
  ])('prints %s as %s', (value, printed) => {
    expect(percent(value)).toBe(printed)
  })
})

describe('ringLabel', () => {
  const fiveHour = { label: '5-hour', used_percent: 30, resets_at: NOW + 600 }
  const weekly = { label: 'Weekly', used_percent: 64.25, resets_at: NOW + 86_400 }

  it.each<[string, Usage, string]>([
    ['the largest window', usage({ windows: [fiveHour, weekly] }), 'Claude plan usage: 64.3% Weekly'],
    ['no windows', usage({ provider: 'gemini', source: 'unavailable', windows: [] }), 'Gemini plan usage'],
    [
      'only a window that reset',
      usage({ provider: 'codex', windows: [{ ...weekly, resets_at: NOW - 1 }] }),
      'Codex plan usage',
    ],
    ['a window without a label', usage({ windows: [{ used_percent: 5 }] }), 'Claude plan usage: 5%'],
  ])('names %s', (_, shown, label) => {
    expect(ringLabel(shown, NOW)).toBe(label)
  })
})

describe('ageLine', () => {
  it.each<[string, Partial<Usage>, string | null]>([
    ['a cached reading', { source: 'cache', observed_at: NOW - 300 }, 'Cached · 5m ago'],
    ['a status line', { source: 'status_line', observed_at: NOW - 59 }, 'Status line · just now'],
    ['a direct reading', { source: 'session', observed_at: NOW - 60 }, 'Last reading · 1m ago'],
    ['a reading a day old', { source: 'session', observed_at: NOW - 25 * 3600 }, 'Last reading · 1d 1h ago'],
    ['a reading from a clock ahead', { source: 'cache', observed_at: NOW + 30 }, 'Cached · just now'],
    ['nothing readable', { source: 'unavailable', observed_at: NOW }, null],
    ['no time of reading', { source: 'cache', observed_at: null }, null],
    ['a missing time of reading', { source: 'cache', observed_at: undefined }, null],
  ])('reads %s', (_, fields, line) => {
    expect(ageLine(usage(fields), NOW)).toBe(line)
  })
})

describe('resetText', () => {
  it.each<[string, UsageWindow, string]>([
    ['a reset ahead', { resets_at: NOW + 90 }, 'Resets in 2m'],
    ['a reset days ahead', { resets_at: NOW + 25 * 3600 }, 'Resets in 1d 1h'],
    ['a reset passed', { resets_at: NOW - 1 }, 'Reset since last reading'],
    ['a reset right now', { resets_at: NOW }, 'Reset since last reading'],
    ['no reset time', { resets_at: null }, 'Reset time unavailable'],
    ['a missing reset time', {}, 'Reset time unavailable'],
  ])('says %s', (_, window, text) => {
    expect(resetText(window, NOW)).toBe(text)
  })
})

describe('noUsageText', () => {
  it('names the agent', () => {
    expect(noUsageText('kimi')).toBe('Usage not available from Kimi.')
  })
})
