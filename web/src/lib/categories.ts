/** The categories every score shows first, in this order. */
export const CATEGORY_ORDER = ['security', 'containment', 'quality', 'modularity', 'legibility'] as const

/** The known categories among `categories` in their order, then the others as received. */
export function orderCategories(categories: readonly string[]): string[] {
  const known = CATEGORY_ORDER.filter((category) => categories.includes(category))
  const others = categories.filter((category) => !(CATEGORY_ORDER as readonly string[]).includes(category))
  return [...known, ...others]
}

/** The scores as [category, score] pairs: the known categories in their order, then the others as received. */
export function orderedScores(scores: Record<string, number>): [string, number][] {
  return orderCategories(Object.keys(scores)).map((category) => [category, scores[category]])
}
