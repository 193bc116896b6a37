import { usageTone } from './window-value'
import '../../frame/tone.css'

const BOX = 24
const RADIUS = 10
const CIRCUMFERENCE = 2 * Math.PI * RADIUS

/** A share of 0 to 100 as an arc round an empty centre; only the track when there is none. */
export function UsageRing({ value }: { value: number | null }) {
  const centre = BOX / 2
  return (
    <svg className="usage-ring" width={BOX} height={BOX} viewBox={`0 0 ${BOX} ${BOX}`} aria-hidden="true">
      <circle className="usage-ring-track" cx={centre} cy={centre} r={RADIUS} />
      {value !== null && (
        <circle
          className={`usage-ring-arc tone-${usageTone(value)}`}
          cx={centre}
          cy={centre}
          r={RADIUS}
          strokeDasharray={CIRCUMFERENCE}
          strokeDashoffset={CIRCUMFERENCE * (1 - value / 100)}
          transform={`rotate(-90 ${centre} ${centre})`}
        />
      )}
    </svg>
  )
}
