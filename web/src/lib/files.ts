import { invoke } from '../host'

/** A file of the repository as `read_file` answers it. */
export interface FileContents {
  path: string
  /** Null for a binary or too large file. */
  text: string | null
  bytes: number
  binary: boolean
  too_big: boolean
  lines: number
}

/** How the viewer lays text out, from the repository's settings. */
export interface ViewerSettings {
  wrap: 'prose' | 'always' | 'never'
  /** Languages that read as prose; empty when the settings name none. */
  prose: string[]
  /** 0 leaves the width to the viewer. */
  tab_size: number
}

/** Reads a file of the repository at `root`. Rejects with the failure text; outside the app with the reason. */
export function readFile(root: string, path: string): Promise<FileContents> {
  return invoke<FileContents>('read_file', { root, path })
}

/** The viewer settings of the repository at `root`. */
export function editorSettings(root: string): Promise<ViewerSettings> {
  return invoke<ViewerSettings>('editor_settings', { path: root })
}
