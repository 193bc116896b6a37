import { renderToStaticMarkup } from 'react-dom/server'
import { describe, expect, it } from 'vitest'
import { Frame } from '../frame/Frame'
import { SIGNED_OUT, type AccountView } from '../lib/account'
import { AccountContext } from './account-context'
import { AccountButton } from './AccountButton'
import { AccountProvider } from './AccountProvider'

const OCTO = { account: 7, login: 'octo', name: 'Octo Cat', avatar: 'https://avatars.example/u/7' }

function drawWith(view: AccountView) {
  const control = { snapshot: { view, busy: false, browserFailed: false }, ask: () => {}, openDialog: () => {} }
  return renderToStaticMarkup(
    <AccountContext.Provider value={control}>
      <AccountButton />
    </AccountContext.Provider>,
  )
}

describe('AccountButton', () => {
  it.each<[string, AccountView, string]>([
    ['signed in', { ...SIGNED_OUT, status: 'signed_in', identity: OCTO }, 'octo'],
    ['unavailable', { ...SIGNED_OUT, status: 'unavailable' }, 'Account'],
    ['signed out', SIGNED_OUT, 'Log in'],
    ['pending', { ...SIGNED_OUT, status: 'pending', awaiting_browser: true }, 'Log in'],
  ])('%s: reads "%s", with the picture only when signed in', (_, view, label) => {
    const html = drawWith(view)
    expect(html).toMatch(/^<button id="account-button"/)
    expect(html).toContain(`<span class="account-button-label">${label}</span>`)
    expect(html.includes('<img class="avatar" src="https://avatars.example/u/7" width="24" height="24"')).toBe(view.status === 'signed_in')
  })

  it('sits at the right end of the frame header, inside the account control', () => {
    const html = renderToStaticMarkup(
      <AccountProvider>
        <Frame>content</Frame>
      </AccountProvider>,
    )
    expect(html).toMatch(
      /<header class="frame-header"><span class="frame-word">tevo<\/span><button id="account-button"[^>]*>.*Log in.*<\/button><\/header>/,
    )
  })

  it('is absent from a frame without the account control', () => {
    expect(renderToStaticMarkup(<Frame>content</Frame>)).not.toContain('account-button')
  })
})
