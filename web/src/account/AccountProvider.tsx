import { useCallback, useEffect, useMemo, useRef, useState, type ReactNode } from 'react'
import { accountCommands } from './account-commands'
import { AccountContext, type AccountControl } from './account-context'
import { AccountRequests, FIRST_SNAPSHOT, type AccountRequest, type AccountSnapshot } from './account-requests'
import { AccountDialog } from './AccountDialog'

/**
 * The account control for the page's whole life: it keeps the account view
 * fresh, offers it to the header's button and shows the dialog over any screen.
 */
export function AccountProvider({ children }: { children: ReactNode }) {
  const [snapshot, setSnapshot] = useState<AccountSnapshot>(FIRST_SNAPSHOT)
  const [shown, setShown] = useState(false)
  const requests = useRef<AccountRequests | null>(null)

  useEffect(() => {
    const control = new AccountRequests(accountCommands(), setSnapshot)
    requests.current = control
    control.open()
    return () => {
      control.close()
      requests.current = null
    }
  }, [])

  const ask = useCallback((request: AccountRequest) => requests.current?.ask(request), [])
  const openDialog = useCallback(() => setShown(true), [])
  const closeDialog = useCallback(() => {
    setShown(false)
    // Back where the person was, when the screen has the button.
    document.getElementById('account-button')?.focus()
  }, [])
  const control = useMemo<AccountControl>(() => ({ snapshot, ask, openDialog }), [snapshot, ask, openDialog])

  return (
    <AccountContext.Provider value={control}>
      {children}
      {shown && <AccountDialog snapshot={snapshot} ask={ask} onClose={closeDialog} />}
    </AccountContext.Provider>
  )
}
