import { describe, expect, it } from 'vitest'
import { arrowStep, clampSize, type Dock } from './separator'

describe('clampSize', () => {
  it.each<[string, number, Dock, number | null, number]>([
    ['a size that fits stays', 300, 'bottom', 1000, 300],
    ['beyond the area keeps 160 px for the content', 990, 'bottom', 1000, 840],
    ['below the smallest stops at 140 at the bottom', 20, 'bottom', 1000, 140],
    ['below the smallest stops at 240 on the right', 20, 'right', 1400, 240],
    ['beyond the area on the right', 1390, 'right', 1400, 1240],
    ['before the area is measured it counts as 800 px', 700, 'bottom', null, 640],
    ['an area too small for both keeps the smallest panel', 300, 'bottom', 250, 140],
  ])('%s', (_, size, dock, area, clamped) => {
    expect(clampSize(size, dock, area)).toBe(clamped)
  })
})

describe('arrowStep', () => {
  it.each<[string, Dock, number]>([
    ['ArrowUp', 'bottom', 20],
    ['ArrowDown', 'bottom', -20],
    ['ArrowLeft', 'right', 20],
    ['ArrowRight', 'right', -20],
    ['ArrowLeft', 'bottom', 0],
    ['ArrowUp', 'right', 0],
    ['Enter', 'bottom', 0],
  ])('%s docked %s moves by %i', (key, dock, step) => {
    expect(arrowStep(key, dock)).toBe(step)
  })
})
