import { hasHost } from '../host'
import {
  accountCancel,
  accountOpenBrowser,
  accountPoll,
  accountSignout,
  accountStart,
  accountState,
  SIGNED_OUT,
  type AccountView,
} from '../lib/account'

/** The account commands the control sends; null from `cancel` leaves the view as it is. */
export interface AccountCommands {
  state(refresh: boolean): Promise<AccountView>
  start(): Promise<AccountView>
  poll(): Promise<AccountView>
  cancel(): Promise<AccountView | null>
  openBrowser(): Promise<void>
  signout(): Promise<AccountView>
}

/** What a page outside the app shows for every account request. */
export const OUTSIDE_APP: AccountView = {
  ...SIGNED_OUT,
  error: 'Sign in from the desktop app to see your account and granted repositories.',
}

const IN_APP: AccountCommands = {
  state: accountState,
  start: accountStart,
  poll: accountPoll,
  cancel: accountCancel,
  openBrowser: accountOpenBrowser,
  signout: accountSignout,
}

// Outside the app there is no account to ask: each request answers what the
// page shows there, and nothing is sent.
const outside = () => Promise.resolve(OUTSIDE_APP)
const OUTSIDE: AccountCommands = {
  state: outside,
  start: outside,
  poll: outside,
  cancel: () => Promise.resolve(null),
  openBrowser: () => Promise.resolve(),
  signout: outside,
}

/** The native side's account commands in the app; their stand-ins outside it. */
export function accountCommands(): AccountCommands {
  return hasHost() ? IN_APP : OUTSIDE
}
