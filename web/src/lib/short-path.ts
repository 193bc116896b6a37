/**
 * A path short enough for a row: the last two components behind "…/" when it
 * has more than two, else the path as given. Trailing slashes are ignored.
 */
export function shortPath(path: string): string {
  const components = path.split('/').filter((component) => component !== '')
  if (components.length <= 2) return path
  return `…/${components.slice(-2).join('/')}`
}
