import type { AccountView } from '../lib/account'
import { accountSubtitle, accountTitle } from './account-text'
import { Avatar } from './Avatar'
import { GrantedRepos } from './GrantedRepos'

/** The signed-in account: picture, login and name, then its granted repositories. */
export function AccountSummary({ view }: { view: AccountView }) {
  const { identity } = view
  const subtitle = identity && accountSubtitle(identity)
  return (
    <>
      {identity && (
        <div className="account-identity">
          <Avatar identity={identity} size={40} />
          <div>
            <p className="account-title">{accountTitle(identity)}</p>
            {subtitle && <p className="account-name">{subtitle}</p>}
          </div>
        </div>
      )}
      <GrantedRepos repos={view.repos} error={view.repos_error} />
    </>
  )
}
