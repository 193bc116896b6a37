import { createContext } from 'react'
import type { AccountRequest, AccountSnapshot } from './account-requests'

/** What the account control offers the parts of the page that show it. */
export interface AccountControl {
  snapshot: AccountSnapshot
  ask: (request: AccountRequest) => void
  openDialog: () => void
}

/** Null outside an AccountProvider: there is no account control to show. */
export const AccountContext = createContext<AccountControl | null>(null)
