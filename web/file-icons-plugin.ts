import { readFileSync } from 'node:fs'
import { createRequire } from 'node:module'
import type { Plugin } from 'vite'

const MODULE = 'virtual:file-icons'

interface IconSet {
  width?: number
  height?: number
  icons: Record<string, { body: string; width?: number; height?: number }>
}

/**
 * The module "virtual:file-icons": the named icons of the file-type icon set, each as an
 * SVG data address. Only these go into the page; the set itself is some 1 800 icons.
 */
export function fileIcons(names: readonly string[]): Plugin {
  return {
    name: 'tevo-file-icons',
    resolveId: (id) => (id === MODULE ? `\0${MODULE}` : undefined),
    load(id) {
      if (id !== `\0${MODULE}`) return undefined
      const file = createRequire(import.meta.url).resolve('@iconify-json/vscode-icons/icons.json')
      const set = JSON.parse(readFileSync(file, 'utf8')) as IconSet
      const images = Object.fromEntries(
        names.map((name) => {
          const icon = set.icons[name]
          if (!icon) throw new Error(`the file-type icon set has no icon "${name}"`)
          const [width, height] = [icon.width ?? set.width ?? 16, icon.height ?? set.height ?? 16]
          const svg = `<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 ${width} ${height}">${icon.body}</svg>`
          return [name, `data:image/svg+xml,${encodeURIComponent(svg)}`]
        }),
      )
      return `export default ${JSON.stringify(images)}`
    },
  }
}
