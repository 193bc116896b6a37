import { afterEach, describe, expect, it, vi } from 'vitest'
import { fakeHost } from '../testing/fakes'
import {
  accountCancel,
  accountOpenBrowser,
  accountPoll,
  accountSignout,
  accountStart,
  accountState,
  accountView,
  SIGNED_OUT,
  type AccountView,
} from './account'

afterEach(() => vi.unstubAllGlobals())

// As the native side writes it, with the members the page does not use.
const NATIVE = {
  status: 'signed_in',
  awaiting_browser: false,
  identity: { account: 7, login: 'octo', name: null, avatar: 'https://avatars.example/u/7' },
  repos: [{ owner: 'octo', name: 'engine', host: 'github.com', installation: 12, selection: 'selected' }],
  repos_error: null,
  error: null,
}

const SIGNED_IN: AccountView = {
  status: 'signed_in',
  awaiting_browser: false,
  identity: { account: 7, login: 'octo', name: null, avatar: 'https://avatars.example/u/7' },
  repos: [{ owner: 'octo', name: 'engine', host: 'github.com' }],
  repos_error: null,
  error: null,
}

const COMMANDS: [string, () => Promise<unknown>, Record<string, unknown>][] = [
  ['account_state', () => accountState(false), { refresh: false }],
  ['account_state', () => accountState(true), { refresh: true }],
  ['account_start', accountStart, {}],
  ['account_poll', accountPoll, {}],
  ['account_cancel', accountCancel, {}],
  ['account_signout', accountSignout, {}],
  ['account_open_browser', accountOpenBrowser, {}],
]

describe('the account commands', () => {
  it.each(COMMANDS.filter(([cmd]) => cmd !== 'account_open_browser'))('%s sends %o and answers the view', async (cmd, call, args) => {
    const calls = fakeHost({ [cmd]: { value: NATIVE } })
    await expect(call()).resolves.toEqual(SIGNED_IN)
    expect(calls).toEqual([{ cmd, args }])
  })

  it.each(COMMANDS)('%s rejects with the failure text', async (cmd, call) => {
    fakeHost({ [cmd]: { error: 'Start sign-in first.' } })
    await expect(call()).rejects.toBe('Start sign-in first.')
  })

  it.each(COMMANDS)('%s rejects outside the app', async (_, call) => {
    await expect(call()).rejects.toMatch(/not here/)
  })
})

describe('accountView', () => {
  it.each<[string, unknown, AccountView]>([
    ['no object', 'signed_in', SIGNED_OUT],
    ['an unknown status', { ...NATIVE, status: 'locked' }, { ...SIGNED_IN, status: 'signed_out' }],
    ['an identity without its account number', { ...NATIVE, identity: { login: 'octo' } }, { ...SIGNED_IN, identity: null }],
    [
      'identity texts that are not texts',
      { ...NATIVE, identity: { account: 7, login: 42, avatar: { href: 'x' } } },
      { ...SIGNED_IN, identity: { account: 7, login: null, name: null, avatar: null } },
    ],
    [
      'a repository without its names',
      { ...NATIVE, repos: [{ owner: 'octo' }, null, ...NATIVE.repos] },
      SIGNED_IN,
    ],
    ['repositories not yet fetched', { ...NATIVE, repos: null }, { ...SIGNED_IN, repos: null }],
    ['an error that is not a text', { ...NATIVE, error: { code: 3 }, repos_error: 'offline' }, { ...SIGNED_IN, repos_error: 'offline' }],
  ])('keeps only what it can draw from %s', (_, value, view) => {
    expect(accountView(value)).toEqual(view)
  })
})
