import type { AccountView, Identity } from '../lib/account'

export const TEXT = {
  headingSignedIn: 'your account',
  headingOther: 'sign in to tevo',
  finishing: 'Finishing sign-in…',
  finishingNote: 'You can close this panel. Your account will update automatically.',
  finishInBrowser: 'Finish signing in to tevo in your browser.',
  openBrowserAgain: 'Open browser again',
  browserFailed: 'Could not open the browser. Please retry.',
  waiting: 'Waiting for your browser… You can close this panel while you sign in.',
  cancel: 'Cancel sign-in',
  expired: 'Sign-in timed out. Try again to reopen your browser.',
  offer: 'Sign in to see the repositories you have granted tevo access to. Your local repositories stay on this computer.',
  granted: 'Granted repositories',
  noRepos: 'No repositories granted to this account.',
  unavailable: 'Your saved sign-in is still on this computer. Retry when tevo is reachable.',
  signOut: 'Sign out',
  connecting: 'Connecting…',
} as const

/** The header button's words: who is signed in, "Account" while unconfirmed, else "Log in". */
export function buttonLabel(view: AccountView): string {
  if (view.status === 'signed_in') return firstText(view.identity?.login, view.identity?.name) ?? 'Account'
  return view.status === 'unavailable' ? 'Account' : 'Log in'
}

/** The dialog's heading. */
export function dialogHeading(view: AccountView): string {
  return view.status === 'signed_in' ? TEXT.headingSignedIn : TEXT.headingOther
}

/** The signed-in account's first line: its login, else its name, else its number. */
export function accountTitle(identity: Identity): string {
  return firstText(identity.login, identity.name) ?? `Account ${identity.account}`
}

/** The name under the title, unless it is the title already. */
export function accountSubtitle(identity: Identity): string | null {
  const name = firstText(identity.name)
  return name !== null && name !== accountTitle(identity) ? name : null
}

/** The sign-in button: busy, after a timed-out sign-in, or first time. */
export function signInLabel(view: AccountView, busy: boolean): string {
  if (busy) return TEXT.connecting
  return view.status === 'expired' ? 'Try again' : 'Sign in'
}

export function refreshLabel(busy: boolean): string {
  return busy ? TEXT.connecting : 'Retry / refresh'
}

export function reposFailure(error: string): string {
  return `Repositories could not be loaded. ${error}`
}

/** Up to two letters standing for a person when their picture cannot show; empty when there is nothing to go by. */
export function initials(identity: Identity | null): string {
  const words = (firstText(identity?.name, identity?.login) ?? '').split(/[\s._-]+/).filter(Boolean)
  return words
    .slice(0, 2)
    .map((word) => Array.from(word)[0].toLocaleUpperCase())
    .join('')
}

// The service may send empty or blank texts; those count as missing.
function firstText(...texts: (string | null | undefined)[]): string | null {
  for (const text of texts) if (text && text.trim()) return text.trim()
  return null
}
