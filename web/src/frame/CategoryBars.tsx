import { orderedScores } from '../lib/categories'
import { scoreShare, scoreTone } from '../lib/score-tone'
import './category-bars.css'
import './tone.css'

/** One small bar per category score, in the usual category order. */
export function CategoryBars({ scores }: { scores: Record<string, number> }) {
  return (
    <span className="category-bars">
      {orderedScores(scores).map(([category, score]) => (
        <span key={category} className={`category-bar tone-${scoreTone(score)}`} title={`${category}: ${score}`}>
          <span className="category-bar-fill" style={{ height: `${scoreShare(score) * 100}%` }} />
        </span>
      ))}
    </span>
  )
}
