import { describe, expect, it } from 'vitest'
import { ROW_HEIGHT, rowWindow, scrollStep, scrollToShow } from './row-window'

describe('rowWindow', () => {
  it.each([
    ['a short list whole', 5, 0, 800, { first: 0, last: 5 }],
    ['the top of a long list', 10000, 0, 220, { first: 0, last: 22 }],
    ['the middle', 10000, 100 * ROW_HEIGHT, 220, { first: 88, last: 122 }],
    ['half a row scrolled', 10000, 100 * ROW_HEIGHT + 11, 220, { first: 88, last: 123 }],
    ['the end', 100, 90 * ROW_HEIGHT, 220, { first: 78, last: 100 }],
    ['no list', 0, 0, 800, { first: 0, last: 0 }],
    ['a scroll past a list that shrank', 10, 500 * ROW_HEIGHT, 220, { first: 0, last: 10 }],
  ])('%s', (_, count, top, height, window) => {
    expect(rowWindow(count, top, height)).toEqual(window)
  })
})

describe('scrollToShow', () => {
  it.each([
    ['a row in full view stays', 5, 0, 220, null],
    ['the last row in full view stays', 9, 0, 220, null],
    ['a row cut at the bottom comes to the middle', 10, 0, 220, 10 * ROW_HEIGHT - 99],
    ['a row above the view comes to the middle', 3, 50 * ROW_HEIGHT, 220, 0],
    ['a row far below comes to the middle', 500, 0, 220, 500 * ROW_HEIGHT - 99],
  ])('%s', (_, index, top, height, scroll) => {
    expect(scrollToShow(index, top, height)).toBe(scroll)
  })
})

describe('scrollStep', () => {
  it.each([0, 1, 100, 175, 176, 3000, 123456])('drawing for a scroll of %i px still covers the view', (top) => {
    const step = scrollStep(top)
    expect(step).toBeLessThanOrEqual(top)
    const { first, last } = rowWindow(100000, step, 800)
    expect(first * ROW_HEIGHT).toBeLessThanOrEqual(top)
    expect(last * ROW_HEIGHT).toBeGreaterThanOrEqual(top + 800)
  })
})
