import { isValidElement, type ReactElement, type ReactNode } from 'react'
import { renderToStaticMarkup } from 'react-dom/server'
import { describe, expect, it, vi } from 'vitest'
import { SIGNED_OUT, type AccountView } from '../lib/account'
import { OUTSIDE_APP } from './account-commands'
import type { AccountRequest, AccountSnapshot } from './account-requests'
import { AccountDialog } from './AccountDialog'
import { PendingSteps } from './PendingSteps'
import { SessionButtons } from './SessionButtons'
import { SignInOffer } from './SignInOffer'

const OFFER = 'Sign in to see the repositories you have granted tevo access to. Your local repositories stay on this computer.'
const WAITING = 'Waiting for your browser… You can close this panel while you sign in.'
const UNAVAILABLE = 'Your saved sign-in is still on this computer. Retry when tevo is reachable.'
const OFFLINE = 'Cannot reach tevo. Check your connection and retry.'

const SIGNED_IN: AccountView = {
  ...SIGNED_OUT,
  status: 'signed_in',
  identity: { account: 7, login: 'octo', name: 'Octo Cat', avatar: 'https://avatars.example/u/7' },
  repos: [
    { owner: 'octo', name: 'engine', host: 'github.com' },
    { owner: 'acme', name: 'tools', host: 'github.com' },
  ],
}

const snapshot = (view: AccountView, more: Partial<AccountSnapshot> = {}): AccountSnapshot => ({
  view,
  busy: false,
  browserFailed: false,
  ...more,
})

const draw = (shown: AccountSnapshot) => renderToStaticMarkup(<AccountDialog snapshot={shown} ask={() => {}} onClose={() => {}} />)

/** The dialog's texts in reading order, as a person sees them. */
const texts = (html: string) =>
  html
    .split(/<[^>]*>/)
    .map((text) => text.trim())
    .filter(Boolean)

const ids = (html: string) => [...html.matchAll(/<button id="([\w-]+)"/g)].map(([, id]) => id)

describe('AccountDialog', () => {
  it.each<[string, AccountSnapshot, string[], string[]]>([
    ['signed out', snapshot(SIGNED_OUT), ['sign in to tevo', OFFER, 'Sign in'], ['account-sign-in']],
    ['signed out, starting', snapshot(SIGNED_OUT, { busy: true }), ['sign in to tevo', OFFER, 'Connecting…'], ['account-sign-in']],
    [
      'outside the app',
      snapshot(OUTSIDE_APP),
      ['sign in to tevo', 'Sign in from the desktop app to see your account and granted repositories.', OFFER, 'Sign in'],
      ['account-sign-in'],
    ],
    [
      'expired',
      snapshot({ ...SIGNED_OUT, status: 'expired', error: 'Sign-in timed out waiting for your browser. Please try again.' }),
      [
        'sign in to tevo',
        'Sign-in timed out waiting for your browser. Please try again.',
        'Sign-in timed out. Try again to reopen your browser.',
        OFFER,
        'Try again',
      ],
      ['account-sign-in'],
    ],
    [
      'waiting for the browser',
      snapshot({ ...SIGNED_OUT, status: 'pending', awaiting_browser: true }),
      ['sign in to tevo', 'Finish signing in to tevo in your browser.', 'Open browser again', WAITING, 'Cancel sign-in'],
      ['account-open-browser', 'account-cancel'],
    ],
    [
      'waiting, the browser failed to open again',
      snapshot({ ...SIGNED_OUT, status: 'pending', awaiting_browser: true }, { browserFailed: true }),
      [
        'sign in to tevo',
        'Finish signing in to tevo in your browser.',
        'Open browser again',
        'Could not open the browser. Please retry.',
        WAITING,
        'Cancel sign-in',
      ],
      ['account-open-browser', 'account-cancel'],
    ],
    [
      'finishing',
      snapshot({ ...SIGNED_OUT, status: 'pending' }),
      ['sign in to tevo', 'Finishing sign-in…', 'You can close this panel. Your account will update automatically.'],
      [],
    ],
    [
      'signed in',
      snapshot(SIGNED_IN),
      ['your account', 'octo', 'Octo Cat', 'Granted repositories', 'octo/engine', 'acme/tools', 'Retry / refresh', 'Sign out'],
      ['account-refresh', 'account-sign-out'],
    ],
    [
      'signed in, refreshing',
      snapshot(SIGNED_IN, { busy: true }),
      ['your account', 'octo', 'Octo Cat', 'Granted repositories', 'octo/engine', 'acme/tools', 'Connecting…', 'Sign out'],
      ['account-refresh', 'account-sign-out'],
    ],
    [
      'signed in without repositories, sign-out failed',
      snapshot({ ...SIGNED_IN, repos: [], error: `Sign-out did not finish. ${OFFLINE}` }),
      [
        'your account',
        `Sign-out did not finish. ${OFFLINE}`,
        'octo',
        'Octo Cat',
        'Granted repositories',
        'No repositories granted to this account.',
        'Retry / refresh',
        'Sign out',
      ],
      ['account-refresh', 'account-sign-out'],
    ],
    [
      'signed in, repositories failed',
      snapshot({ ...SIGNED_IN, identity: { account: 7, login: null, name: null, avatar: null }, repos: null, repos_error: OFFLINE }),
      ['your account', 'Account 7', 'Granted repositories', `Repositories could not be loaded. ${OFFLINE}`, 'Retry / refresh', 'Sign out'],
      ['account-refresh', 'account-sign-out'],
    ],
    [
      'unavailable',
      snapshot({ ...SIGNED_OUT, status: 'unavailable', error: OFFLINE }),
      ['sign in to tevo', OFFLINE, UNAVAILABLE, 'Retry / refresh', 'Sign out'],
      ['account-refresh', 'account-sign-out'],
    ],
  ])('%s: says what it should, in order, with its buttons', (_, shown, said, buttons) => {
    const html = draw(shown)
    expect(html).toContain(`id="account-dialog"`)
    expect(html).toContain(`data-status="${shown.view.status}"`)
    expect(texts(html)).toEqual([...said, 'Close'])
    expect(ids(html)).toEqual([...buttons, 'account-close'])
  })

  it('shows failures in the error style and each granted repository as a line', () => {
    const failed = draw(snapshot({ ...SIGNED_OUT, status: 'pending', awaiting_browser: true, error: OFFLINE }, { browserFailed: true }))
    expect(failed.match(/class="account-error"/g)).toHaveLength(2)
    const html = draw(snapshot(SIGNED_IN))
    expect(html).toContain('<ul class="account-repos"><li title="github.com">octo/engine</li><li title="github.com">acme/tools</li></ul>')
  })

  it('shows the signed-in picture at 40 px', () => {
    expect(draw(snapshot(SIGNED_IN))).toContain('<img class="avatar" src="https://avatars.example/u/7" width="40" height="40"')
  })

  it('disables the buttons that would be dropped while busy', () => {
    for (const view of [SIGNED_OUT, SIGNED_IN]) {
      const html = draw(snapshot(view, { busy: true }))
      expect(html.match(/<button id="account-(sign-in|refresh|sign-out)"[^>]*disabled=""/g)?.length).toBe(ids(html).length - 1)
    }
  })
})

/** The element with this id among the host elements a component returned. */
function byId(node: ReactNode, id: string): ReactElement<{ onClick: () => void }> | undefined {
  if (Array.isArray(node)) return node.map((child) => byId(child, id)).find(Boolean)
  if (!isValidElement<{ id?: string; children?: ReactNode }>(node)) return undefined
  if (node.props.id === id) return node as ReactElement<{ onClick: () => void }>
  return byId(node.props.children, id)
}

describe('the dialog’s buttons', () => {
  it.each<[string, (ask: (request: AccountRequest) => void) => ReactNode, AccountRequest]>([
    ['account-sign-in', (ask) => SignInOffer({ view: SIGNED_OUT, busy: false, ask }), 'start'],
    ['account-open-browser', (ask) => PendingSteps({ awaitingBrowser: true, browserFailed: false, ask }), 'open-browser'],
    ['account-cancel', (ask) => PendingSteps({ awaitingBrowser: true, browserFailed: false, ask }), 'cancel'],
    ['account-refresh', (ask) => SessionButtons({ busy: false, ask }), 'refresh'],
    ['account-sign-out', (ask) => SessionButtons({ busy: false, ask }), 'signout'],
  ])('%s asks for %s', (id, part, request) => {
    const ask = vi.fn()
    byId(part(ask), id)!.props.onClick()
    expect(ask.mock.calls).toEqual([[request]])
  })
})
