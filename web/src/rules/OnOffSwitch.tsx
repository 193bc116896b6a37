interface OnOffSwitchProps {
  /** The setting it shows, as its accessible name and data-field. */
  field: string
  on: boolean
  disabled: boolean
  onChange: (on: boolean) => void
}

/** A switch that reads "on" or "off" and flips on click. */
export function OnOffSwitch({ field, on, disabled, onChange }: OnOffSwitchProps) {
  return (
    <button
      type="button"
      role="switch"
      aria-checked={on}
      aria-label={field}
      data-field={field}
      className={on ? 'rules-switch on' : 'rules-switch'}
      disabled={disabled}
      onClick={() => onChange(!on)}
    >
      <span className="rules-switch-track">
        <span className="rules-switch-knob" />
      </span>
      <span className="rules-switch-text">{on ? 'on' : 'off'}</span>
    </button>
  )
}
