import { useEffect, useRef, useState, type FocusEvent } from 'react'
import { createPortal } from 'react-dom'
import type { Usage } from '../../lib/usage'
import { logoMask } from './logos'
import { placePopover, type Placement } from './placement'
import { createPopoverControl } from './popover-control'
import { UsagePopover, POPOVER_ID } from './UsagePopover'
import { UsageRing } from './UsageRing'
import { useNow } from './use-now'
import { ringLabel } from './usage-text'
import { largestWindow } from './window-value'
import './usage.css'

/**
 * The plan usage of the agent in the terminal as a small ring with the agent's
 * mark, opening the details above it; nothing at all without usage.
 */
export function UsageIndicator({ usage }: { usage: Usage | null }) {
  return usage ? <ShownIndicator usage={usage} /> : null
}

function ShownIndicator({ usage }: { usage: Usage }) {
  const now = useNow()
  const trigger = useRef<HTMLButtonElement>(null)
  const popover = useRef<HTMLDivElement>(null)
  // Where the popover sits while it is open; null while it is closed.
  const [place, setPlace] = useState<Placement | null>(null)
  const [control] = useState(() => createPopoverControl((open) => setPlace(open ? measure(trigger.current) : null)))
  const open = place !== null

  useEffect(() => () => control.dispose(), [control])

  // Whether something is part of the trigger or the popover; refs only, so any render's copy will do.
  function within(target: EventTarget | null): boolean {
    return target instanceof Node && !!(trigger.current?.contains(target) || popover.current?.contains(target))
  }

  useEffect(() => {
    if (!open) return
    function press(event: KeyboardEvent) {
      if (event.key !== 'Escape') return
      const focusWasInside = within(document.activeElement)
      control.dismiss()
      if (focusWasInside) trigger.current?.focus()
    }
    function pointerDown(event: globalThis.PointerEvent) {
      if (!within(event.target)) control.dismiss()
    }
    function resized() {
      setPlace(measure(trigger.current))
    }
    // Captured, so Escape closes the popover even when the terminal handles the key itself.
    document.addEventListener('keydown', press, { capture: true })
    document.addEventListener('pointerdown', pointerDown, { capture: true })
    window.addEventListener('resize', resized)
    return () => {
      document.removeEventListener('keydown', press, { capture: true })
      document.removeEventListener('pointerdown', pointerDown, { capture: true })
      window.removeEventListener('resize', resized)
    }
  }, [open, control])

  // Focus moving to neither the trigger nor the popover closes it.
  function blurred(event: FocusEvent) {
    if (!within(event.relatedTarget)) control.dismiss()
  }

  const largest = largestWindow(usage.windows, now)
  return (
    <>
      <button
        ref={trigger}
        type="button"
        className="usage-indicator"
        data-provider={usage.provider}
        aria-label={ringLabel(usage, now)}
        aria-haspopup="dialog"
        aria-expanded={open}
        aria-controls={open ? POPOVER_ID : undefined}
        onClick={() => control.toggle()}
        onPointerEnter={() => control.enter()}
        onPointerLeave={() => control.leave()}
        onBlur={blurred}
      >
        <UsageRing value={largest?.value ?? null} />
        <span className="usage-logo" style={logoMask(usage.provider)} aria-hidden="true" />
      </button>
      {place &&
        createPortal(
          <UsagePopover
            ref={popover}
            usage={usage}
            now={now}
            place={place}
            onPointerEnter={() => control.enter()}
            onPointerLeave={() => control.leave()}
            onBlur={blurred}
          />,
          document.body,
        )}
    </>
  )
}

function measure(trigger: HTMLElement | null): Placement {
  const box = trigger?.getBoundingClientRect() ?? { left: 0, width: 0, top: window.innerHeight, bottom: window.innerHeight }
  return placePopover(box, window.innerWidth, window.innerHeight)
}
