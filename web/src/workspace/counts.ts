/** A findings count short enough for a badge. */
export function badgeText(count: number): string {
  return count > 999 ? '999+' : String(count)
}

/** "1 finding", "2 findings": the singular for exactly one. */
export function counted(count: number, noun: string): string {
  return `${count} ${count === 1 ? noun : `${noun}s`}`
}

/** A duration in seconds: two decimals below one second, one above. */
export function secondsText(ms: number): string {
  const seconds = ms / 1000
  return `${seconds.toFixed(seconds < 1 ? 2 : 1)}s`
}
