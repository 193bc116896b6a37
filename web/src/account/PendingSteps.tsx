import type { AccountRequest } from './account-requests'
import { TEXT } from './account-text'

interface PendingStepsProps {
  awaitingBrowser: boolean
  browserFailed: boolean
  ask: (request: AccountRequest) => void
}

/** A sign-in under way: waiting for the browser, or finishing once it called back. */
export function PendingSteps({ awaitingBrowser, browserFailed, ask }: PendingStepsProps) {
  if (!awaitingBrowser) {
    return (
      <>
        <p className="account-lead">{TEXT.finishing}</p>
        <p className="account-note">{TEXT.finishingNote}</p>
      </>
    )
  }
  return (
    <>
      <p className="account-lead">{TEXT.finishInBrowser}</p>
      <div className="account-actions">
        <button id="account-open-browser" className="primary-button account-primary" type="button" onClick={() => ask('open-browser')}>
          {TEXT.openBrowserAgain}
        </button>
      </div>
      {browserFailed && (
        <p id="account-open-browser-error" className="account-error" role="alert">
          {TEXT.browserFailed}
        </p>
      )}
      <p className="account-note">{TEXT.waiting}</p>
      <div className="account-actions">
        <button id="account-cancel" className="plain-button" type="button" onClick={() => ask('cancel')}>
          {TEXT.cancel}
        </button>
      </div>
    </>
  )
}
