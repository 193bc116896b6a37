import { orderCategories } from '../lib/categories'
import type { RuleInForce } from '../lib/rules'

/** The rules of one category, in the order they were listed. */
export interface RuleGroup {
  category: string
  rules: RuleInForce[]
}

/** The rules by category, in the report's order of categories; categories it does not know come after, as met. */
export function groupByCategory(rules: readonly RuleInForce[]): RuleGroup[] {
  const byCategory = new Map<string, RuleInForce[]>()
  for (const rule of rules) {
    const group = byCategory.get(rule.category)
    if (group) group.push(rule)
    else byCategory.set(rule.category, [rule])
  }
  return orderCategories([...byCategory.keys()]).map((category) => ({ category, rules: byCategory.get(category)! }))
}
