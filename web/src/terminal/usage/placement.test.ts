import { describe, expect, it } from 'vitest'
import { placePopover, type Placement, type TriggerBox } from './placement'

describe('placePopover', () => {
  it.each<[string, TriggerBox, number, Placement]>([
    ['centred over a trigger in the middle', { left: 590, width: 20, top: 600, bottom: 620 }, 1280, { left: 460, bottom: 306, width: 280 }],
    ['kept 8 px from the right edge', { left: 1250, width: 20, top: 600, bottom: 620 }, 1280, { left: 992, bottom: 306, width: 280 }],
    ['kept 8 px from the left edge', { left: 4, width: 20, top: 600, bottom: 620 }, 1280, { left: 8, bottom: 306, width: 280 }],
    ['exactly 280 px wide in a window of 296 px', { left: 100, width: 20, top: 600, bottom: 620 }, 296, { left: 8, bottom: 306, width: 280 }],
    ['narrowed to the window less 16 px', { left: 100, width: 20, top: 600, bottom: 620 }, 200, { left: 8, bottom: 306, width: 184 }],
    ['of no width in a window narrower than its margins', { left: 0, width: 10, top: 600, bottom: 620 }, 10, { left: 8, bottom: 306, width: 0 }],
  ])('places the popover %s', (_, trigger, windowWidth, placement) => {
    expect(placePopover(trigger, windowWidth, 900)).toEqual(placement)
  })

  it.each<[string, number, number, Partial<Placement>]>([
    ['above a trigger low in the window', 600, 620, { bottom: 306 }],
    ['above a trigger in the middle', 440, 460, { bottom: 466 }],
    ['below a trigger at the top', 10, 30, { top: 36 }],
    ['below a trigger in the upper half', 300, 320, { top: 326 }],
  ])('sits 6 px %s', (_, top, bottom, edge) => {
    expect(placePopover({ left: 590, width: 20, top, bottom }, 1280, 900)).toMatchObject(edge)
  })
})
