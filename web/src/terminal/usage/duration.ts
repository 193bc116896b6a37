const MINUTES_PER_HOUR = 60
const MINUTES_PER_DAY = 24 * MINUTES_PER_HOUR

/**
 * A span of seconds in whole minutes, rounded up and never below 1 (so a
 * reset a few seconds away still reads "1m"): "45m", "1h 1m", "1d 1h".
 * Days drop the minutes; a part that is 0 is left out.
 */
export function duration(seconds: number): string {
  const minutes = Math.max(1, Math.ceil(Number.isFinite(seconds) ? seconds / 60 : 0))
  if (minutes < MINUTES_PER_HOUR) return `${minutes}m`
  if (minutes < MINUTES_PER_DAY) {
    return joined(Math.floor(minutes / MINUTES_PER_HOUR), 'h', minutes % MINUTES_PER_HOUR, 'm')
  }
  return joined(Math.floor(minutes / MINUTES_PER_DAY), 'd', Math.floor((minutes % MINUTES_PER_DAY) / MINUTES_PER_HOUR), 'h')
}

function joined(whole: number, unit: string, rest: number, restUnit: string): string {
  return rest > 0 ? `${whole}${unit} ${rest}${restUnit}` : `${whole}${unit}`
}
