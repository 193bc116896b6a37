import type { RuleInForce } from '../lib/rules'
import { NumberField } from './NumberField'
import { OnOffSwitch } from './OnOffSwitch'
import { originLabel } from './origin-label'
import { OutcomeNote } from './OutcomeNote'
import type { EditableField, NumberField as NumberSetting, Outcome, Saving } from './rules-editor'
import { paramsText, SAVING } from './rules-text'

const NUMBERS: NumberSetting[] = ['weight', 'free', 'full']

interface RuleSettingsProps {
  rule: RuleInForce
  /** The change in flight anywhere in the view: while there is one, nothing can be edited. */
  saving: Saving | null
  /** The last change's outcome when it was this rule's. */
  outcome: Outcome | null
  onChange: (field: EditableField, value: number | boolean) => void
  onCommitNumber: (field: NumberSetting, text: string) => void
}

/** One rule in force: where it comes from, what it measures, its settings and what to do about it. */
export function RuleSettings({ rule, saving, outcome, onChange, onCommitNumber }: RuleSettingsProps) {
  const savingHere = saving?.rule === rule.name
  // While saving, the field shows the value asked for; a refusal brings the rule's own back.
  const shown: RuleInForce = savingHere ? { ...rule, [saving.field]: saving.value } : rule
  const params = paramsText(rule.params)
  return (
    <article className={rule.origin === 'project' ? 'rules-rule from-project' : 'rules-rule'} data-rule={rule.name}>
      <header className="rules-head">
        <span className="rules-id">{rule.name}</span>
        <span className="rules-language">{rule.language}</span>
        <span className="rules-origin">{originLabel(rule.origin)}</span>
        {savingHere && <span className="rule-saving">{SAVING}</span>}
      </header>
      <p className="rules-describes">{rule.describes}</p>
      <div className="rules-settings">
        <OnOffSwitch
          field="enabled"
          on={shown.enabled}
          disabled={saving !== null}
          onChange={(on) => onChange('enabled', on)}
        />
        {NUMBERS.map((field) => (
          <NumberField
            key={field}
            field={field}
            value={shown[field]}
            disabled={saving !== null}
            onCommit={(text) => onCommitNumber(field, text)}
          />
        ))}
      </div>
      {params && <p className="rules-params">{params}</p>}
      <p className="rules-remedy">{rule.remedy}</p>
      {outcome && <OutcomeNote outcome={outcome} />}
    </article>
  )
}
