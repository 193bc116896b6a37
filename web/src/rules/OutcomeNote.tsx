import '../frame/tone.css'
import { directionTone } from './direction-tone'
import type { Outcome } from './rules-editor'
import { changeLine, rereadFailure, SAVED_UNCHANGED } from './rules-text'

/** What a rule's last change came to: the changes it made, or why it did not happen. */
export function OutcomeNote({ outcome }: { outcome: Outcome }) {
  if (outcome.kind === 'refused')
    return (
      <p className="rule-failure" role="alert">
        {outcome.text}
      </p>
    )
  return (
    <div className="rule-outcome" role="status">
      {outcome.changes.length === 0 ? (
        <p className="rule-unchanged">{SAVED_UNCHANGED}</p>
      ) : (
        <ul className="rule-changes">
          {outcome.changes.map((change, index) => (
            <li key={index} className={changeClass(change.direction)}>
              {changeLine(change)}
            </li>
          ))}
        </ul>
      )}
      {outcome.rereadFailure !== null && <p className="rule-failure">{rereadFailure(outcome.rereadFailure)}</p>}
    </div>
  )
}

function changeClass(direction: string): string {
  const tone = directionTone(direction)
  return `rule-change rule-change-${direction}${tone ? ` tone-${tone}` : ''}`
}
