import { ScoreRing } from '../frame/ScoreRing'
import { useRings } from './use-rings'

/** Made-up scores beside the greeting, shifting now and then. */
export function RingsAside() {
  const rings = useRings()
  return (
    <aside className="walkthrough-rings" aria-hidden="true">
      {rings.scores.map((score, index) => (
        <ScoreRing key={index} score={score} size={48} transitionMs={500} />
      ))}
    </aside>
  )
}
