import { useContext } from 'react'
import { AccountContext } from './account-context'
import { buttonLabel } from './account-text'
import { Avatar } from './Avatar'
import './account.css'

/** The header's account button: who is signed in, or "Log in"; it opens the account dialog. */
export function AccountButton() {
  const control = useContext(AccountContext)
  if (!control) return null
  const { view } = control.snapshot
  return (
    <button id="account-button" className="account-button" type="button" aria-haspopup="dialog" onClick={control.openDialog}>
      {view.status === 'signed_in' && <Avatar identity={view.identity} size={24} />}
      <span className="account-button-label">{buttonLabel(view)}</span>
    </button>
  )
}
