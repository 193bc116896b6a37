import { RuleSettings } from './RuleSettings'
import type { EditableField, NumberField, RulesState } from './rules-editor'
import { groupByCategory } from './rule-groups'
import { READING_RULES, RULES_INTRO, RULES_NUMBERS } from './rules-text'
import './rules.css'

interface RulesListProps {
  state: RulesState
  onChange: (rule: string, field: EditableField, value: number | boolean) => void
  onCommitNumber: (rule: string, field: NumberField, text: string) => void
}

/** The rules in force by category, as the editor's state has them. */
export function RulesList({ state, onChange, onCommitNumber }: RulesListProps) {
  const { rules, failure, saving, outcome } = state
  return (
    <section id="rules-view" className="rules-view">
      <h2 className="rules-title">Rules</h2>
      <p className="rules-intro">{RULES_INTRO}</p>
      <p className="rules-intro">{RULES_NUMBERS}</p>
      {failure !== null ? (
        <p className="rules-failure" role="alert">
          {failure}
        </p>
      ) : rules === null ? (
        <p className="rules-reading">{READING_RULES}</p>
      ) : (
        groupByCategory(rules).map(({ category, rules: inCategory }) => (
          <section key={category} className="rules-group" data-category={category}>
            <h3 className="rules-category">{category}</h3>
            {inCategory.map((rule) => (
              <RuleSettings
                key={rule.name}
                rule={rule}
                saving={saving}
                outcome={outcome?.rule === rule.name ? outcome : null}
                onChange={(field, value) => onChange(rule.name, field, value)}
                onCommitNumber={(field, text) => onCommitNumber(rule.name, field, text)}
              />
            ))}
          </section>
        ))
      )}
    </section>
  )
}
