import { useEffect, useState } from 'react'
import { initialRings, moveRings, type Rings } from './rings'

/** The five rings' scores, moving every 620 ms unless the platform asks for reduced motion. */
export function useRings(): Rings {
  const [start] = useState(() => initialRings(Math.random))
  const [rings, setRings] = useState(start)
  useEffect(() => moveRings(start, setRings, prefersReducedMotion()), [start])
  return rings
}

function prefersReducedMotion(): boolean {
  return typeof matchMedia === 'function' && matchMedia('(prefers-reduced-motion: reduce)').matches
}
