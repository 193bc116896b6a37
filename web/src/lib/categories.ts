/** The categories every score shows first, in this order. */
export const CATEGORY_ORDER = ['security', 'containment', 'quality', 'modularity', 'legibility'] as const

/** The scores as [category, score] pairs: the known categories in their order, then the others as received. */
export function orderedScores(scores: Record<string, number>): [string, number][] {
  const known = CATEGORY_ORDER.filter((category) => Object.hasOwn(scores, category))
  const others = Object.keys(scores).filter((category) => !(CATEGORY_ORDER as readonly string[]).includes(category))
  return [...known, ...others].map((category) => [category, scores[category]])
}
