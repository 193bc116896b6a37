// Which icon of the file-type icon set a file is drawn with: by its whole name first, then by
// its extension in any letter case, else the plain file. An icon with a variant made for light
// grounds names it second.
type Icon = readonly [forDark: string, forLight?: string]

const BY_NAME: Record<string, Icon> = {
  'Cargo.toml': ['file-type-cargo'],
  'Cargo.lock': ['file-type-cargo'],
  'rust-toolchain.toml': ['file-type-rust-toolchain', 'file-type-light-rust-toolchain'],
  'rustfmt.toml': ['file-type-rustfmt'],
  '.gitignore': ['file-type-git'],
  '.gitattributes': ['file-type-git'],
  LICENSE: ['file-type-license'],
  Dockerfile: ['file-type-docker'],
}

const BY_EXTENSION: Record<string, Icon> = {
  rs: ['file-type-rust', 'file-type-light-rust'],
  toml: ['file-type-toml', 'file-type-light-toml'],
  json: ['file-type-json', 'file-type-light-json'],
  yml: ['file-type-yaml', 'file-type-light-yaml'],
  yaml: ['file-type-yaml', 'file-type-light-yaml'],
  md: ['file-type-markdown'],
  txt: ['file-type-text'],
  sh: ['file-type-shell'],
  py: ['file-type-python'],
  ts: ['file-type-typescript'],
  tsx: ['file-type-reactts'],
  js: ['file-type-js'],
  mjs: ['file-type-js'],
  cjs: ['file-type-js'],
  jsx: ['file-type-reactjs', 'file-type-light-reactjs'],
  go: ['file-type-go'],
  c: ['file-type-c'],
  h: ['file-type-cheader'],
  cpp: ['file-type-cpp'],
  html: ['file-type-html'],
  css: ['file-type-css'],
  xml: ['file-type-xml'],
  svg: ['file-type-svg'],
  png: ['file-type-image'],
  jpg: ['file-type-image'],
  gif: ['file-type-image'],
}

const PLAIN: Icon = ['default-file']

/** The icon a file of that name is drawn with. */
export function fileIcon(name: string): Icon {
  const dot = name.lastIndexOf('.')
  return BY_NAME[name] ?? (dot > 0 ? BY_EXTENSION[name.slice(dot + 1).toLowerCase()] : undefined) ?? PLAIN
}

/** Every icon the page may draw, for the build to take from the set. */
export const ICON_NAMES: readonly string[] = [
  ...new Set([...Object.values(BY_NAME), ...Object.values(BY_EXTENSION), PLAIN].flat().filter((name) => name !== undefined)),
]
