import { describe, expect, it } from 'vitest'
import { SIGNED_OUT, type AccountStatus, type Identity } from '../lib/account'
import { accountSubtitle, accountTitle, buttonLabel, initials } from './account-text'

const identity = (login: string | null, name: string | null): Identity => ({ account: 4242, login, name, avatar: null })

describe('the header button', () => {
  it.each<[AccountStatus, Identity | null, string]>([
    ['signed_in', identity('octo', 'Octo Cat'), 'octo'],
    ['signed_in', identity(null, 'Octo Cat'), 'Octo Cat'],
    ['signed_in', identity('  ', 'Octo Cat'), 'Octo Cat'],
    ['signed_in', identity(null, null), 'Account'],
    ['signed_in', null, 'Account'],
    ['unavailable', null, 'Account'],
    ['signed_out', null, 'Log in'],
    ['pending', null, 'Log in'],
    ['expired', null, 'Log in'],
    // Who was signed in before does not name a person who is not signed in now.
    ['signed_out', identity('octo', null), 'Log in'],
  ])('%s with %o reads "%s"', (status, who, label) => {
    expect(buttonLabel({ ...SIGNED_OUT, status, identity: who })).toBe(label)
  })
})

describe('the signed-in account', () => {
  it.each<[Identity, string, string | null]>([
    [identity('octo', 'Octo Cat'), 'octo', 'Octo Cat'],
    [identity('octo', null), 'octo', null],
    [identity(null, 'Octo Cat'), 'Octo Cat', null],
    [identity('', ''), 'Account 4242', null],
  ])('%o: title "%s", name below %o', (who, title, subtitle) => {
    expect(accountTitle(who)).toBe(title)
    expect(accountSubtitle(who)).toBe(subtitle)
  })

  it.each<[Identity | null, string]>([
    [identity('octo', 'Ada Lovelace'), 'AL'],
    [identity('octo-cat', null), 'OC'],
    [identity(null, 'émile'), 'É'],
    [identity(null, '𝒜da Byron King'), '𝒜B'],
    [identity(null, '   '), ''],
    [null, ''],
  ])('%o stands as "%s" without its picture', (who, letters) => {
    expect(initials(who)).toBe(letters)
  })
})
