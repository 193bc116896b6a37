import { useState } from 'react'

interface NumberFieldProps {
  /** The rule's setting, shown as the label and as the field's data-field. */
  field: string
  value: number
  disabled: boolean
  /** The text typed, once the person leaves the field or presses Enter. */
  onCommit: (text: string) => void
}

/** A number that is typed freely and committed on leaving or Enter; afterwards it shows `value` again. */
export function NumberField({ field, value, disabled, onCommit }: NumberFieldProps) {
  // null while nothing was typed: then the field follows the value it is given.
  const [draft, setDraft] = useState<string | null>(null)

  function commit() {
    if (draft === null) return
    setDraft(null)
    onCommit(draft)
  }

  return (
    <label className="rules-number">
      <span className="rules-number-label">{field}</span>
      {/* Text rather than a number input, which would hide what was typed when it is not a number. */}
      <input
        type="text"
        inputMode="decimal"
        data-field={field}
        value={draft ?? String(value)}
        disabled={disabled}
        onChange={(event) => setDraft(event.target.value)}
        onBlur={commit}
        onKeyDown={(event) => event.key === 'Enter' && commit()}
      />
    </label>
  )
}
