/** The few kinds of source file the tree lists, each drawn with its own small mark. */
export type FileKind = 'rust' | 'config' | 'doc' | 'script' | 'go' | 'other'

const KINDS: Record<string, FileKind> = {
  rs: 'rust',
  toml: 'config',
  json: 'config',
  md: 'doc',
  ts: 'script',
  tsx: 'script',
  js: 'script',
  jsx: 'script',
  cjs: 'script',
  mjs: 'script',
  go: 'go',
}

/** The kind of a file by the extension of its name, in any letter case. */
export function fileKind(name: string): FileKind {
  const dot = name.lastIndexOf('.')
  return (dot > 0 && KINDS[name.slice(dot + 1).toLowerCase()]) || 'other'
}

export const KIND_MARKS: Record<FileKind, string> = {
  rust: 'rs',
  config: '{}',
  doc: '¶',
  script: '‹›',
  go: 'go',
  other: '·',
}
