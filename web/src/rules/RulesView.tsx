import { RulesList } from './RulesList'
import { useRulesEditor } from './use-rules-editor'

interface RulesViewProps {
  path: string
  /** Told after each saved change, for the workspace to score the tree again. */
  onChanged: () => void
}

/** The rules in force for the repository at `path`, edited one change at a time. */
export function RulesView({ path, onChanged }: RulesViewProps) {
  const { state, editor } = useRulesEditor(path, onChanged)
  return (
    <RulesList
      state={state}
      onChange={(rule, field, value) => void editor?.change(rule, field, value)}
      onCommitNumber={(rule, field, text) => void editor?.commitNumber(rule, field, text)}
    />
  )
}
