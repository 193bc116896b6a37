import { afterEach, expect, it, vi } from 'vitest'

afterEach(() => performance.clearMarks())

it('marks the picker drawn once per page load, however often asked', async () => {
  vi.resetModules()
  const { markPickerDrawn, PICKER_DRAWN } = await import('./marks')
  markPickerDrawn()
  markPickerDrawn()
  expect(performance.getEntriesByName(PICKER_DRAWN)).toHaveLength(1)
  expect(PICKER_DRAWN).toBe('tevo:picker-drawn')
})
