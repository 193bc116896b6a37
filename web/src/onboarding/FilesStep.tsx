import { useState, type MouseEvent } from 'react'
import { hasHost, openLink } from '../host'
import { configFolder, DOCS_LABEL, DOCS_URL, docsFailure, OVERRIDE_AFTER, OVERRIDE_BEFORE, PREFERENCES, RULES_FILE } from './walkthrough-text'

/** Where the settings and a project's rules live. */
export function FilesStep({ configHome }: { configHome: string | null }) {
  const [failure, setFailure] = useState<string | null>(null)

  // In the app a followed link would take the page itself away: the desktop's browser opens it instead.
  function openDocs(event: MouseEvent<HTMLAnchorElement>) {
    if (!hasHost()) return
    event.preventDefault()
    setFailure(null)
    openLink(DOCS_URL).catch((error) => setFailure(docsFailure(error)))
  }

  return (
    <div className="walkthrough-step" data-step="files">
      <p>
        {PREFERENCES} <code className="walkthrough-path">{configFolder(configHome)}</code>.
      </p>
      <p>
        {OVERRIDE_BEFORE} <code>{RULES_FILE}</code> {OVERRIDE_AFTER}{' '}
        <a id="walkthrough-docs" href={DOCS_URL} target="_blank" rel="noreferrer" onClick={openDocs}>
          {DOCS_LABEL}
        </a>
        .
      </p>
      {failure && (
        <p className="walkthrough-failure" role="alert">
          {failure}
        </p>
      )}
    </div>
  )
}
