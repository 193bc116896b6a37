import { useEffect, useState } from 'react'

/** The time now in seconds since the epoch, fractions kept. */
export function nowSeconds(): number {
  return Date.now() / 1000
}

/** The time now in seconds since the epoch, renewed every second while the caller is mounted. */
export function useNow(): number {
  const [now, setNow] = useState(nowSeconds)
  useEffect(() => {
    const tick = setInterval(() => setNow(nowSeconds()), 1000)
    return () => clearInterval(tick)
  }, [])
  return now
}
