import { type RefObject, useEffect, useRef } from 'react'
import type { AccountRequest, AccountSnapshot } from './account-requests'
import { dialogHeading, TEXT } from './account-text'
import { AccountSummary } from './AccountSummary'
import { PendingSteps } from './PendingSteps'
import { SessionButtons } from './SessionButtons'
import { SignInOffer } from './SignInOffer'
import './account.css'

interface AccountDialogProps {
  snapshot: AccountSnapshot
  ask: (request: AccountRequest) => void
  onClose: () => void
}

/** The modal dialog behind the account button; its content follows the account's status. */
export function AccountDialog({ snapshot, ask, onClose }: AccountDialogProps) {
  const { view } = snapshot
  const dialog = useRef<HTMLDivElement>(null)
  useModal(dialog, onClose)
  return (
    <div className="account-backdrop" onClick={onClose}>
      <div
        id="account-dialog"
        className="account-dialog"
        data-status={view.status}
        role="dialog"
        aria-modal="true"
        aria-labelledby="account-dialog-title"
        ref={dialog}
        onClick={(event) => event.stopPropagation()}
      >
        <h2 id="account-dialog-title">{dialogHeading(view)}</h2>
        {view.error && (
          <p className="account-error" role="alert">
            {view.error}
          </p>
        )}
        <AccountBody snapshot={snapshot} ask={ask} />
        <button id="account-close" className="plain-button account-close" type="button" autoFocus onClick={onClose}>
          Close
        </button>
      </div>
    </div>
  )
}

function AccountBody({ snapshot, ask }: Omit<AccountDialogProps, 'onClose'>) {
  const { view, busy, browserFailed } = snapshot
  switch (view.status) {
    case 'pending':
      return <PendingSteps awaitingBrowser={view.awaiting_browser} browserFailed={browserFailed} ask={ask} />
    case 'signed_out':
    case 'expired':
      return <SignInOffer view={view} busy={busy} ask={ask} />
    case 'signed_in':
      return (
        <>
          <AccountSummary view={view} />
          <SessionButtons busy={busy} ask={ask} />
        </>
      )
    case 'unavailable':
      return (
        <>
          <p className="account-note">{TEXT.unavailable}</p>
          <SessionButtons busy={busy} ask={ask} />
        </>
      )
  }
}

// A modal keeps the keyboard: Escape closes it wherever focus is, and Tab goes round its own
// controls instead of reaching the page behind it.
function useModal(dialog: RefObject<HTMLDivElement | null>, onClose: () => void) {
  useEffect(() => {
    function key(event: KeyboardEvent) {
      if (event.key === 'Escape') {
        event.preventDefault()
        onClose()
        return
      }
      const box = dialog.current
      if (event.key !== 'Tab' || !box) return
      const controls = [...box.querySelectorAll<HTMLElement>('button:not([disabled]), a[href], input:not([disabled]), [tabindex="0"]')]
      if (controls.length === 0) return
      const [first, last] = [controls[0], controls[controls.length - 1]]
      const at = document.activeElement
      if (!box.contains(at) || (event.shiftKey ? at === first : at === last)) {
        event.preventDefault()
        ;(event.shiftKey ? last : first).focus()
      }
    }
    document.addEventListener('keydown', key)
    return () => document.removeEventListener('keydown', key)
  }, [dialog, onClose])
}
