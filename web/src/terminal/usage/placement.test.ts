import { describe, expect, it } from 'vitest'
import { placePopover, type Placement, type TriggerBox } from './placement'

describe('placePopover', () => {
  it.each<[string, TriggerBox, number, Placement]>([
    ['centred over a trigger in the middle', { left: 590, width: 20, top: 600 }, 1280, { left: 460, bottom: 306, width: 280 }],
    ['kept 8 px from the right edge', { left: 1250, width: 20, top: 600 }, 1280, { left: 992, bottom: 306, width: 280 }],
    ['kept 8 px from the left edge', { left: 4, width: 20, top: 600 }, 1280, { left: 8, bottom: 306, width: 280 }],
    ['exactly 280 px wide in a window of 296 px', { left: 100, width: 20, top: 600 }, 296, { left: 8, bottom: 306, width: 280 }],
    ['narrowed to the window less 16 px', { left: 100, width: 20, top: 600 }, 200, { left: 8, bottom: 306, width: 184 }],
    ['of no width in a window narrower than its margins', { left: 0, width: 10, top: 600 }, 10, { left: 8, bottom: 306, width: 0 }],
  ])('places the popover %s', (_, trigger, windowWidth, placement) => {
    expect(placePopover(trigger, windowWidth, 900)).toEqual(placement)
  })

  it('sits 6 px above the trigger wherever the trigger is', () => {
    expect(placePopover({ left: 590, width: 20, top: 40 }, 1280, 900).bottom).toBe(866)
  })
})
