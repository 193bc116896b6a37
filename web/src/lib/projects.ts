import { hasHost, invoke } from '../host'

/** A project on the recent list, with its last scores per category. */
export interface RecentProject {
  path: string
  name: string
  /** Absent until the project has been scored once. */
  scores?: Record<string, number>
  /** When it was last opened, in seconds since the epoch. */
  at: number
}

/** The recent list, most recent first. Outside the app: empty. Rejects when the read fails. */
export async function recentProjects(): Promise<RecentProject[]> {
  if (!hasHost()) return []
  return invoke<RecentProject[]>('recent_projects')
}

/** Drops a path from the recent list and answers the list left. Outside the app: empty. */
export async function forgetProject(path: string): Promise<RecentProject[]> {
  if (!hasHost()) return []
  return invoke<RecentProject[]>('forget_project', { path })
}

/**
 * Whether the folder is a git working tree. Outside the app nothing is asked
 * and the answer is true, as there is nothing to warn about. Rejects when the
 * question fails.
 */
export async function isRepo(path: string): Promise<boolean> {
  if (!hasHost()) return true
  return (await invoke<unknown>('is_repo', { path })) !== false
}

/** Puts a path at the top of the recent list. Outside the app: nothing. */
export async function rememberProject(path: string): Promise<void> {
  if (!hasHost()) return
  await invoke<unknown>('remember_project', { path })
}

/** Stores the last scores of a project on the recent list. Outside the app: nothing. */
export async function rememberScore(path: string, scores: Record<string, number>): Promise<void> {
  if (!hasHost()) return
  await invoke<unknown>('remember_score', { path, scores })
}
