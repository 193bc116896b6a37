import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { createPopoverControl, type PopoverControl } from './popover-control'

beforeEach(() => vi.useFakeTimers())
afterEach(() => vi.useRealTimers())

type Step = keyof Omit<PopoverControl, 'dispose'> | number

/** Runs the steps (a number waits that many milliseconds) and answers whether it ends open, and every change on the way. */
function run(steps: Step[]) {
  const changes: boolean[] = []
  const control = createPopoverControl((open) => changes.push(open))
  for (const step of steps) {
    if (typeof step === 'number') vi.advanceTimersByTime(step)
    else control[step]()
  }
  return { open: changes.at(-1) ?? false, changes }
}

describe('createPopoverControl', () => {
  it.each<[string, Step[], boolean]>([
    ['opens on hover', ['enter'], true],
    ['stays open 149 ms after the pointer left', ['enter', 'leave', 149], true],
    ['closes 150 ms after the pointer left', ['enter', 'leave', 150], false],
    ['stays open while the pointer crosses from trigger to popover', ['enter', 'leave', 100, 'enter', 500], true],
    ['closes once the pointer leaves the popover too', ['enter', 'leave', 100, 'enter', 'leave', 150], false],
    ['stays pinned after the pointer left', ['enter', 'toggle', 'leave', 1000], true],
    ['pins by a click without hovering', ['toggle'], true],
    ['unpins and closes on a second click', ['enter', 'toggle', 'toggle'], false],
    ['opens again on the next hover after unpinning', ['enter', 'toggle', 'toggle', 'leave', 150, 'enter'], true],
    ['closes a pinned popover when dismissed', ['toggle', 'dismiss'], false],
    ['closes a hovered popover when dismissed', ['enter', 'dismiss'], false],
    ['does not reopen after a dismissal when a close was pending', ['enter', 'leave', 'dismiss', 200], false],
  ])('%s', (_, steps, open) => {
    expect(run(steps).open).toBe(open)
  })

  it('reports each change once', () => {
    expect(run(['enter', 'leave', 50, 'enter', 'toggle', 'leave', 200, 'dismiss']).changes).toEqual([true, false])
  })

  it('drops a pending close when disposed', () => {
    const changes: boolean[] = []
    const control = createPopoverControl((open) => changes.push(open))
    control.enter()
    control.leave()
    control.dispose()
    vi.advanceTimersByTime(200)
    expect(changes).toEqual([true])
  })
})
