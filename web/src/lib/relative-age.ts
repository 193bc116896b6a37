const MINUTE = 60
const HOUR = 60 * MINUTE
const DAY = 24 * HOUR

const format = new Intl.RelativeTimeFormat('en', { numeric: 'auto' })

/**
 * How long ago a moment was, both in seconds since the epoch: whole minutes
 * below an hour, hours below a day, else days, never less than 1 (a clock
 * that ran ahead still reads "1 minute ago").
 */
export function relativeAge(at: number, now: number): string {
  const elapsed = Math.max(0, now - at)
  if (elapsed < HOUR) return ago(elapsed / MINUTE, 'minute')
  if (elapsed < DAY) return ago(elapsed / HOUR, 'hour')
  return ago(elapsed / DAY, 'day')
}

function ago(count: number, unit: Intl.RelativeTimeFormatUnit): string {
  return format.format(-Math.max(1, Math.floor(count)), unit)
}
