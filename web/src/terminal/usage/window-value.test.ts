import { describe, expect, it } from 'vitest'
import type { UsageWindow } from '../../lib/usage'
import { largestWindow, usageTone, windowValue } from './window-value'

const NOW = 1_750_000_000

describe('windowValue', () => {
  it.each<[string, UsageWindow, number | null]>([
    ['a share with a reset ahead', { used_percent: 55.55, resets_at: NOW + 60 }, 55.55],
    ['a share without a reset time', { used_percent: 40 }, 40],
    ['a share with a null reset time', { used_percent: 40, resets_at: null }, 40],
    ['0', { used_percent: 0, resets_at: NOW + 1 }, 0],
    ['100', { used_percent: 100, resets_at: NOW + 1 }, 100],
    ['a reset that has passed', { used_percent: 40, resets_at: NOW - 1 }, null],
    ['a reset right now', { used_percent: 40, resets_at: NOW }, null],
    ['a missing share', { resets_at: NOW + 60 }, null],
    ['a null share', { used_percent: null }, null],
    ['120', { used_percent: 120 }, null],
    ['-1', { used_percent: -1 }, null],
    ['NaN', { used_percent: NaN }, null],
    ['Infinity', { used_percent: Infinity }, null],
    ['a share as text', { used_percent: '40' as unknown as number }, null],
  ])('gives %s the value %s', (_, window, value) => {
    expect(windowValue(window, NOW)).toBe(value)
  })
})

describe('largestWindow', () => {
  const early = { label: '5-hour', used_percent: 30, resets_at: NOW + 600 }
  const weekly = { label: 'Weekly', used_percent: 64, resets_at: NOW + 86_400 }
  const stale = { label: 'Weekly · opus', used_percent: 99, resets_at: NOW - 5 }
  const twin = { label: 'Secondary', used_percent: 64 }

  it.each<[string, UsageWindow[], UsageWindow | null]>([
    ['no windows', [], null],
    ['only windows without a value', [stale, { label: 'Primary' }], null],
    ['the larger value', [early, weekly], weekly],
    ['the larger value, ignoring a reset window above it', [early, stale, weekly], weekly],
    ['the first of equal values', [weekly, twin], weekly],
  ])('picks from %s', (_, windows, picked) => {
    expect(largestWindow(windows, NOW)?.window ?? null).toBe(picked)
  })

  it('answers the value with the window', () => {
    expect(largestWindow([early, weekly], NOW)?.value).toBe(64)
  })
})

describe('usageTone', () => {
  it.each([
    [0, 'green'],
    [69.9, 'green'],
    [70, 'yellow'],
    [89.9, 'yellow'],
    [90, 'red'],
    [100, 'red'],
  ])('draws %s in %s', (value, tone) => {
    expect(usageTone(value)).toBe(tone)
  })
})
