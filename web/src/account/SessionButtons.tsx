import type { AccountRequest } from './account-requests'
import { refreshLabel, TEXT } from './account-text'

interface SessionButtonsProps {
  busy: boolean
  ask: (request: AccountRequest) => void
}

/** For a stored session: check it with the service again, or sign out. */
export function SessionButtons({ busy, ask }: SessionButtonsProps) {
  return (
    <div className="account-actions">
      <button id="account-refresh" className="plain-button" type="button" disabled={busy} onClick={() => ask('refresh')}>
        {refreshLabel(busy)}
      </button>
      <button id="account-sign-out" className="plain-button" type="button" disabled={busy} onClick={() => ask('signout')}>
        {TEXT.signOut}
      </button>
    </div>
  )
}
