import type { Repo } from '../lib/account'
import { reposFailure, TEXT } from './account-text'

interface GrantedReposProps {
  repos: Repo[] | null
  error: string | null
}

/** The repositories the account lets tevo see, or why they could not be listed. */
export function GrantedRepos({ repos, error }: GrantedReposProps) {
  return (
    <section className="account-granted" aria-labelledby="account-granted-title">
      <h3 id="account-granted-title">{TEXT.granted}</h3>
      {error !== null ? (
        <p className="account-note">{reposFailure(error)}</p>
      ) : repos && repos.length > 0 ? (
        <ul className="account-repos">
          {repos.map((repo) => (
            <li key={`${repo.host}/${repo.owner}/${repo.name}`} title={repo.host}>
              {`${repo.owner}/${repo.name}`}
            </li>
          ))}
        </ul>
      ) : (
        <p className="account-note">{TEXT.noRepos}</p>
      )}
    </section>
  )
}
