/** The open files in their order, and the one shown. */
export interface Tabs {
  paths: readonly string[]
  active: string | null
}

export const NO_TABS: Tabs = { paths: [], active: null }

/**
 * Opens a path from the tree or a finding: an open one is activated, else it
 * takes the active tab's place, else it is appended.
 */
export function openTab(tabs: Tabs, path: string): Tabs {
  if (tabs.paths.includes(path)) return { ...tabs, active: path }
  if (tabs.active === null) return { paths: [...tabs.paths, path], active: path }
  return { paths: tabs.paths.map((open) => (open === tabs.active ? path : open)), active: path }
}

/** A file dropped on the tab bar: appended when not open, and activated. */
export function appendTab(tabs: Tabs, path: string): Tabs {
  return { paths: tabs.paths.includes(path) ? tabs.paths : [...tabs.paths, path], active: path }
}

/** Closes a tab; closing the active one activates the tab now at its place, else the last one. */
export function closeTab(tabs: Tabs, path: string): Tabs {
  const index = tabs.paths.indexOf(path)
  if (index < 0) return tabs
  const paths = tabs.paths.filter((open) => open !== path)
  if (tabs.active !== path) return { paths, active: tabs.active }
  return { paths, active: paths[index] ?? paths.at(-1) ?? null }
}

/** Moves the tab at `from` to where the tab at `to` is. */
export function moveTab(tabs: Tabs, from: number, to: number): Tabs {
  if (from === to || !(from in tabs.paths) || !(to in tabs.paths)) return tabs
  const paths = [...tabs.paths]
  const [moved] = paths.splice(from, 1)
  paths.splice(to, 0, moved)
  return { ...tabs, paths }
}
