// Decimal notation only, with an optional exponent: Number() alone would also
// take "0x10", "Infinity" and the empty text, none of which a person means here.
const DECIMAL = /^[+-]?(\d+\.?\d*|\.\d+)(e[+-]?\d+)?$/i

/** The number typed into a rule's field, ignoring surrounding spaces; null when it is not one. */
export function parseNumberEntry(text: string): number | null {
  const trimmed = text.trim()
  if (!DECIMAL.test(trimmed)) return null
  const value = Number(trimmed)
  return Number.isFinite(value) ? value : null
}
