import type { FileContents, ViewerSettings } from '../lib/files'

/** What prose means when the settings name no languages. */
export const DEFAULT_PROSE = ['markdown', 'mdx', 'plaintext', 'restructuredtext', 'asciidoc']

/** A size as the file view prints it: bytes, then KB below 1 MiB, then MB. */
export function sizeText(bytes: number): string {
  if (bytes < 1024) return `${bytes} B`
  if (bytes < 1024 * 1024) return `${(bytes / 1024).toFixed(1)} KB`
  return `${(bytes / (1024 * 1024)).toFixed(1)} MB`
}

/** Why a file is not shown, or null when its text is. */
export function notShown(file: FileContents): string | null {
  if (file.too_big)
    return `${sizeText(file.bytes)}. Too large to show — nothing anybody wrote by hand is this big, so this is generated, vendored, or a mistake. It was still read and still scored.`
  if (file.binary) return `${sizeText(file.bytes)} of binary. Not text, so there is nothing to show.`
  return null
}

/** Whether lines of a file in `language` wrap. */
export function wraps(settings: Pick<ViewerSettings, 'wrap' | 'prose'>, language: string): boolean {
  if (settings.wrap === 'always') return true
  if (settings.wrap === 'never') return false
  const prose = settings.prose.length > 0 ? settings.prose : DEFAULT_PROSE
  return prose.includes(language)
}

/** A language the viewer knows: its id, and the file names and extensions (with their dot) it claims. */
export interface KnownLanguage {
  id: string
  filenames?: string[]
  extensions?: string[]
}

/**
 * The language a file is shown in, from its base name: ".toml" files as "ini"; else a
 * language claiming the whole name; else one claiming its extension; else plain text.
 */
export function languageOf(name: string, known: readonly KnownLanguage[]): string {
  const lower = name.toLowerCase()
  if (lower.endsWith('.toml')) return 'ini'
  const byName = known.find((language) => language.filenames?.includes(name))
  if (byName) return byName.id
  const dot = name.lastIndexOf('.')
  const extension = dot >= 0 ? lower.slice(dot) : null
  const byExtension = extension && known.find((language) => language.extensions?.some((claimed) => claimed.toLowerCase() === extension))
  return byExtension ? byExtension.id : 'plaintext'
}
