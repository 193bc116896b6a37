import { scoreShare, scoreTone, type Tone } from '../lib/score-tone'
import './score-ring.css'
import './tone.css'

const RADIUS = 28
const BOX = 62
const CIRCUMFERENCE = 2 * Math.PI * RADIUS

interface ScoreRingProps {
  /** Out of 100; the arc is kept within 0 and 100, the centre shows it rounded. */
  score: number
  /** Drawn size in pixels. */
  size?: number
  /** Overrides the usual thresholds, for views that draw with their own. */
  tone?: Tone
  /** When given, a changed score sweeps the arc over this many milliseconds. */
  transitionMs?: number
}

/** A score out of 100 as a ring with the number in its centre. */
export function ScoreRing({ score, size = BOX, tone = scoreTone(score), transitionMs }: ScoreRingProps) {
  const gap = CIRCUMFERENCE * (1 - scoreShare(score))
  const centre = BOX / 2
  return (
    <svg className={`score-ring tone-${tone}`} width={size} height={size} viewBox={`0 0 ${BOX} ${BOX}`} role="img">
      <title>{`${Math.round(score)} out of 100`}</title>
      <circle className="score-ring-track" cx={centre} cy={centre} r={RADIUS} />
      <circle
        className="score-ring-arc"
        cx={centre}
        cy={centre}
        r={RADIUS}
        strokeDasharray={CIRCUMFERENCE}
        strokeDashoffset={gap}
        transform={`rotate(-90 ${centre} ${centre})`}
        style={transitionMs ? { transition: `stroke-dashoffset ${transitionMs}ms cubic-bezier(0.33, 1, 0.68, 1)` } : undefined}
      />
      <text className="score-ring-value" x={centre} y={centre} textAnchor="middle" dominantBaseline="central">
        {Math.round(score)}
      </text>
    </svg>
  )
}
