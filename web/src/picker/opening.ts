import { isRepo } from '../lib/projects'
import { shortPath } from '../lib/short-path'

/** A path on its way to the workspace, with the note to show beside it, if any. */
export interface Opening {
  path: string
  note: string | null
}

export const BROWSER_NOTE = 'Running in a browser — the folder picker needs the desktop build.'

export function pickerFailure(error: unknown): string {
  return `The folder picker did not open: ${String(error)}. You can still open a recent project below.`
}

export function notRepositoryNote(path: string): string {
  return `${shortPath(path)} is not a git repository — it will open, but nothing can be compared against a commit.`
}

/**
 * Prepares a path for opening: it always opens, with a note when it is not a
 * git repository. A failed question opens it without one, as a repository.
 */
export async function prepareOpening(path: string): Promise<Opening> {
  const repository = await isRepo(path).catch(() => true)
  return { path, note: repository ? null : notRepositoryNote(path) }
}
