import type { FocusEvent, PointerEvent, Ref } from 'react'
import type { Usage } from '../../lib/usage'
import { logoMask } from './logos'
import type { Placement } from './placement'
import { ageLine, noUsageText, percent, providerName, resetText, windowLabel } from './usage-text'
import { usageTone, windowValue } from './window-value'
import '../../frame/tone.css'
import './usage.css'

export const POPOVER_ID = 'usage-popover'

interface UsagePopoverProps {
  usage: Usage
  now: number
  place: Placement
  ref?: Ref<HTMLDivElement>
  onPointerEnter?: (event: PointerEvent) => void
  onPointerLeave?: (event: PointerEvent) => void
  onBlur?: (event: FocusEvent) => void
}

/** The agent's plan usage in detail: where it was read and when, then each window. */
export function UsagePopover({ usage, now, place, ref, onPointerEnter, onPointerLeave, onBlur }: UsagePopoverProps) {
  const name = providerName(usage.provider)
  const age = ageLine(usage, now)
  return (
    <div
      id={POPOVER_ID}
      ref={ref}
      className="usage-popover"
      role="dialog"
      aria-labelledby={`${POPOVER_ID}-title`}
      // Focusable, so a click inside keeps focus within and does not count as focus leaving.
      tabIndex={-1}
      style={place}
      onPointerEnter={onPointerEnter}
      onPointerLeave={onPointerLeave}
      onBlur={onBlur}
    >
      <div className="usage-popover-head">
        <span className="usage-logo" style={logoMask(usage.provider)} aria-hidden="true" />
        <h3 id={`${POPOVER_ID}-title`} className="usage-popover-title">
          {name} <span className="usage-popover-plan">plan usage</span>
        </h3>
      </div>
      {age && <p className="usage-age">{age}</p>}
      {usage.windows.length === 0 ? (
        <p className="usage-none">{noUsageText(usage.provider)}</p>
      ) : (
        <ul className="usage-windows">
          {usage.windows.map((window, index) => {
            const value = windowValue(window, now)
            return (
              <li key={index} className="usage-window">
                <div className="usage-window-line">
                  <span className="usage-window-label">{windowLabel(window)}</span>
                  <span className="usage-window-value">{value === null ? '—' : percent(value)}</span>
                </div>
                {value !== null && (
                  <div className="usage-bar" aria-hidden="true">
                    <span className={`usage-bar-fill tone-${usageTone(value)}`} style={{ width: `${value}%` }} />
                  </div>
                )}
                <div className="usage-reset">{resetText(window, now)}</div>
              </li>
            )
          })}
        </ul>
      )}
    </div>
  )
}
