import type { AccountView } from '../lib/account'
import type { AccountRequest } from './account-requests'
import { signInLabel, TEXT } from './account-text'

interface SignInOfferProps {
  view: AccountView
  busy: boolean
  ask: (request: AccountRequest) => void
}

/** Signed out, or a sign-in that timed out: what signing in gives, and the button to start it. */
export function SignInOffer({ view, busy, ask }: SignInOfferProps) {
  return (
    <>
      {view.status === 'expired' && <p className="account-lead">{TEXT.expired}</p>}
      <p className="account-note">{TEXT.offer}</p>
      <div className="account-actions">
        <button id="account-sign-in" className="primary-button account-primary" type="button" disabled={busy} onClick={() => ask('start')}>
          {signInLabel(view, busy)}
        </button>
      </div>
    </>
  )
}
