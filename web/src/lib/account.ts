import { invoke } from '../host'

export type AccountStatus = 'signed_out' | 'pending' | 'expired' | 'signed_in' | 'unavailable'

/** Who is signed in, as the account service names them. */
export interface Identity {
  account: number
  login: string | null
  name: string | null
  /** An image address from the account service: outside input, never trusted as it is. */
  avatar: string | null
}

/** A repository the account has granted access to. */
export interface Repo {
  owner: string
  name: string
  host: string
}

/** The account as the native side shows it; the session itself never leaves the native side. */
export interface AccountView {
  status: AccountStatus
  /** From a started sign-in until the browser calls back. */
  awaiting_browser: boolean
  identity: Identity | null
  /** Null until fetched. */
  repos: Repo[] | null
  /** Why fetching the repositories failed. */
  repos_error: string | null
  /** The last failure, for display. */
  error: string | null
}

/** Where the page starts, before the native side has answered. */
export const SIGNED_OUT: AccountView = {
  status: 'signed_out',
  awaiting_browser: false,
  identity: null,
  repos: null,
  repos_error: null,
  error: null,
}

// Each wrapper rejects with the failure text, and outside the app with the reason there is no account to ask.

/** The stored session, restored once; `refresh` checks it with the service again. */
export async function accountState(refresh: boolean): Promise<AccountView> {
  return accountView(await invoke<unknown>('account_state', { refresh }))
}

/** Starts a browser sign-in for this window. */
export async function accountStart(): Promise<AccountView> {
  return accountView(await invoke<unknown>('account_start'))
}

/** The current view, without asking the service. */
export async function accountPoll(): Promise<AccountView> {
  return accountView(await invoke<unknown>('account_poll'))
}

/** Ends this window's pending sign-in, if any. */
export async function accountCancel(): Promise<AccountView> {
  return accountView(await invoke<unknown>('account_cancel'))
}

/** Opens the pending sign-in's page in the browser again. */
export async function accountOpenBrowser(): Promise<void> {
  await invoke<unknown>('account_open_browser')
}

/** Ends the session on the service and forgets it here. */
export async function accountSignout(): Promise<AccountView> {
  return accountView(await invoke<unknown>('account_signout'))
}

/**
 * An answer as the page can draw it: an unknown status reads as signed out,
 * an identity without an account number and repositories without their
 * three names are left out, and texts are texts or null.
 */
export function accountView(value: unknown): AccountView {
  if (!isObject(value)) return SIGNED_OUT
  return {
    status: isStatus(value.status) ? value.status : 'signed_out',
    awaiting_browser: value.awaiting_browser === true,
    identity: identity(value.identity),
    repos: Array.isArray(value.repos) ? value.repos.flatMap(repo) : null,
    repos_error: text(value.repos_error),
    error: text(value.error),
  }
}

const STATUSES: readonly string[] = ['signed_out', 'pending', 'expired', 'signed_in', 'unavailable']

function isStatus(value: unknown): value is AccountStatus {
  return typeof value === 'string' && STATUSES.includes(value)
}

function identity(value: unknown): Identity | null {
  if (!isObject(value) || typeof value.account !== 'number') return null
  return { account: value.account, login: text(value.login), name: text(value.name), avatar: text(value.avatar) }
}

function repo(value: unknown): Repo[] {
  if (!isObject(value)) return []
  const { owner, name, host } = value
  if (typeof owner !== 'string' || typeof name !== 'string' || typeof host !== 'string') return []
  return [{ owner, name, host }]
}

function text(value: unknown): string | null {
  return typeof value === 'string' ? value : null
}

function isObject(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value)
}
