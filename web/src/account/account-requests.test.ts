import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { SIGNED_OUT, type AccountView } from '../lib/account'
import { fakeHost, type Reply } from '../testing/fakes'
import { accountCommands, OUTSIDE_APP, type AccountCommands } from './account-commands'
import { AccountRequests, CONTACT_FAILED, FIRST_SNAPSHOT, POLL_MS, type AccountRequest, type AccountSnapshot } from './account-requests'

const PENDING: AccountView = { ...SIGNED_OUT, status: 'pending', awaiting_browser: true }
const FINISHING: AccountView = { ...SIGNED_OUT, status: 'pending' }
const SIGNED_IN: AccountView = {
  ...SIGNED_OUT,
  status: 'signed_in',
  identity: { account: 7, login: 'octo', name: 'Octo Cat', avatar: null },
  repos: [{ owner: 'octo', name: 'engine', host: 'github.com' }],
}

const opened: AccountRequests[] = []

beforeEach(() => vi.useFakeTimers())
afterEach(() => {
  // Closed here so that no listener of one test hears another test's events.
  for (const requests of opened.splice(0)) requests.close()
  vi.useRealTimers()
  vi.unstubAllGlobals()
})

/** Lets the answers, which come as microtasks, arrive. */
const settle = () => vi.advanceTimersByTimeAsync(0)

function track(requests: AccountRequests): AccountRequests {
  opened.push(requests)
  return requests
}

/** The control against the fake host; `replies` may be changed as the test goes on. */
function inApp(replies: Record<string, Reply>) {
  const calls = fakeHost(replies)
  const requests = track(new AccountRequests(accountCommands(), () => {}))
  return { calls, requests, sent: () => calls.map((call) => call.cmd) }
}

/** The native side announcing that a sign-in ended. */
function accountChanged() {
  window.__tevo!.receive!({ event: 'account-changed', payload: null })
}

/** Commands that stay on their way until the test answers them. */
function slowCommands() {
  const asked: { name: string; answer: (view: AccountView) => void }[] = []
  const ask = (name: string) => () => new Promise<AccountView>((answer) => asked.push({ name, answer }))
  const commands: AccountCommands = {
    state: (refresh) => ask(refresh ? 'refresh' : 'restore')(),
    start: ask('start'),
    poll: ask('poll'),
    cancel: ask('cancel'),
    openBrowser: () => ask('open-browser')().then(() => {}),
    signout: ask('signout'),
  }
  const seen: AccountSnapshot[] = []
  const requests = track(new AccountRequests(commands, (snapshot) => seen.push(snapshot), undefined, () => () => {}))
  return { asked, seen, requests, names: () => asked.map((call) => call.name) }
}

describe('sending', () => {
  it('restores the stored session on open and shows its answer', async () => {
    const { calls, requests } = inApp({ account_state: { value: SIGNED_IN } })
    requests.open()
    expect(calls).toEqual([{ cmd: 'account_state', args: { refresh: false } }])
    await settle()
    expect(requests.current.view).toEqual(SIGNED_IN)
  })

  it.each<[AccountRequest, string, Record<string, unknown>]>([
    ['refresh', 'account_state', { refresh: true }],
    ['start', 'account_start', {}],
    ['poll', 'account_poll', {}],
    ['cancel', 'account_cancel', {}],
    ['open-browser', 'account_open_browser', {}],
    ['signout', 'account_signout', {}],
  ])('sends %s as %s', (request, cmd, args) => {
    const { calls, requests } = inApp({})
    requests.ask(request)
    expect(calls).toEqual([{ cmd, args }])
  })

  it.each<[AccountRequest, boolean]>([
    ['restore', true],
    ['refresh', true],
    ['start', true],
    ['signout', true],
    ['poll', false],
    ['cancel', false],
    ['open-browser', false],
  ])('while %s is on its way, busy is %s; once answered, false', async (request, busy) => {
    const { requests } = inApp({ account_state: { value: SIGNED_IN }, account_start: { value: PENDING } })
    requests.ask(request)
    expect(requests.current.busy).toBe(busy)
    await settle()
    expect(requests.current.busy).toBe(false)
  })

  it('outside the app shows why there is no account, whatever is asked', async () => {
    const requests = track(new AccountRequests(accountCommands(), () => {}))
    requests.open()
    await settle()
    expect(requests.current.view).toEqual(OUTSIDE_APP)
    for (const request of ['start', 'refresh', 'signout', 'poll', 'cancel'] as const) {
      requests.ask(request)
      await settle()
      expect(requests.current.view).toEqual(OUTSIDE_APP)
    }
  })
})

describe('one request at a time', () => {
  type During = AccountRequest | 'account-changed'
  it.each<[string, During[], string[]]>([
    ['an account-changed event', ['account-changed'], ['account_poll']],
    ['several events and polls', ['account-changed', 'poll', 'account-changed'], ['account_poll']],
    ['other requests', ['refresh', 'start', 'signout', 'cancel', 'open-browser'], []],
    ['polls among other requests', ['refresh', 'poll', 'signout', 'account-changed'], ['account_poll']],
  ])('%s during a request: exactly what follows it', async (_, during, after) => {
    const { requests, sent } = inApp({ account_state: { value: SIGNED_IN }, account_poll: { value: SIGNED_IN } })
    requests.open()
    for (const happening of during) {
      if (happening === 'account-changed') accountChanged()
      else requests.ask(happening)
    }
    expect(sent()).toEqual(['account_state'])
    await settle()
    expect(sent()).toEqual(['account_state', ...after])
    await vi.advanceTimersByTimeAsync(10 * POLL_MS)
    expect(sent()).toEqual(['account_state', ...after])
  })

  it('an account-changed event while idle polls at once', async () => {
    const { requests, sent } = inApp({ account_state: { value: SIGNED_OUT }, account_poll: { value: SIGNED_IN } })
    requests.open()
    await settle()
    accountChanged()
    expect(sent()).toEqual(['account_state', 'account_poll'])
    await settle()
    expect(requests.current.view).toEqual(SIGNED_IN)
  })
})

describe('polling', () => {
  it('polls every 350 ms while pending, and no more once signed in', async () => {
    const replies: Record<string, Reply> = { account_start: { value: PENDING }, account_poll: { value: PENDING } }
    const { requests, sent } = inApp(replies)
    requests.ask('start')
    await settle()
    await vi.advanceTimersByTimeAsync(POLL_MS - 1)
    expect(sent()).toEqual(['account_start'])
    await vi.advanceTimersByTimeAsync(1)
    expect(sent()).toEqual(['account_start', 'account_poll'])
    await vi.advanceTimersByTimeAsync(POLL_MS)
    expect(sent()).toHaveLength(3)
    replies.account_poll = { value: FINISHING }
    await vi.advanceTimersByTimeAsync(POLL_MS)
    replies.account_poll = { value: SIGNED_IN }
    await vi.advanceTimersByTimeAsync(POLL_MS)
    expect(sent()).toHaveLength(5)
    expect(requests.current.view).toEqual(SIGNED_IN)
    await vi.advanceTimersByTimeAsync(10 * POLL_MS)
    expect(sent()).toHaveLength(5)
  })

  it('never polls while a request is on its way, and polls 350 ms after it returns', async () => {
    const { asked, requests, names } = slowCommands()
    requests.open()
    asked[0].answer(PENDING)
    await vi.advanceTimersByTimeAsync(POLL_MS)
    expect(names()).toEqual(['restore', 'poll'])
    await vi.advanceTimersByTimeAsync(10 * POLL_MS)
    expect(names()).toEqual(['restore', 'poll'])
    asked[1].answer(PENDING)
    await vi.advanceTimersByTimeAsync(POLL_MS - 1)
    expect(names()).toHaveLength(2)
    await vi.advanceTimersByTimeAsync(1)
    expect(names()).toEqual(['restore', 'poll', 'poll'])
  })

  it('a request sent while pending holds the polls back, and a signed-out answer ends them', async () => {
    const { asked, requests, names } = slowCommands()
    requests.open()
    asked[0].answer(PENDING)
    await settle()
    requests.ask('cancel')
    await vi.advanceTimersByTimeAsync(10 * POLL_MS)
    expect(names()).toEqual(['restore', 'cancel'])
    asked[1].answer(SIGNED_OUT)
    await vi.advanceTimersByTimeAsync(10 * POLL_MS)
    expect(names()).toEqual(['restore', 'cancel'])
  })
})

describe('failures', () => {
  it.each<AccountRequest>(['refresh', 'start', 'signout', 'poll', 'cancel'])(
    'a failed %s keeps the view and says the service could not be reached',
    async (request) => {
      const replies: Record<string, Reply> = { account_state: { value: SIGNED_IN } }
      const { requests } = inApp(replies)
      requests.open()
      await settle()
      replies.account_state = { error: 'the window is closing' }
      requests.ask(request)
      await settle()
      expect(requests.current.view).toEqual({ ...SIGNED_IN, error: CONTACT_FAILED })
    },
  )

  it('a command that throws fails like one that rejects', async () => {
    const commands = { ...accountCommands(), start: () => { throw new Error('bridge gone') } } as AccountCommands
    const requests = track(new AccountRequests(commands, () => {}, undefined, () => () => {}))
    requests.ask('start')
    await settle()
    expect(requests.current.view).toEqual({ ...SIGNED_OUT, error: CONTACT_FAILED })
  })

  it('"Open browser again" failing is said until asked again, and the view stays as it was', async () => {
    const replies: Record<string, Reply> = {
      account_start: { value: PENDING },
      account_poll: { value: PENDING },
      account_open_browser: { error: 'Sign-in is already returning to the app.' },
    }
    const { requests } = inApp(replies)
    requests.ask('start')
    await settle()
    requests.ask('open-browser')
    await settle()
    expect(requests.current).toEqual({ view: PENDING, busy: false, browserFailed: true })
    await vi.advanceTimersByTimeAsync(3 * POLL_MS)
    expect(requests.current.browserFailed).toBe(true)
    replies.account_open_browser = { value: null }
    requests.ask('open-browser')
    await settle()
    expect(requests.current).toEqual({ view: PENDING, busy: false, browserFailed: false })
  })
})

describe('closing', () => {
  it('ends the pending sign-in and sends nothing more: no polls, events or requests', async () => {
    const { requests, sent } = inApp({ account_state: { value: PENDING }, account_cancel: { value: SIGNED_OUT } })
    requests.open()
    await settle()
    requests.close()
    expect(sent()).toEqual(['account_state', 'account_cancel'])
    accountChanged()
    requests.ask('start')
    await vi.advanceTimersByTimeAsync(10 * POLL_MS)
    expect(sent()).toEqual(['account_state', 'account_cancel'])
  })

  it('discards an answer that arrives after closing', async () => {
    const { asked, seen, requests, names } = slowCommands()
    requests.open()
    const before = seen.length
    requests.close()
    expect(names()).toEqual(['restore', 'cancel'])
    asked[0].answer(PENDING)
    await vi.advanceTimersByTimeAsync(10 * POLL_MS)
    expect(seen).toHaveLength(before)
    expect(requests.current.view).toEqual(FIRST_SNAPSHOT.view)
    expect(names()).toEqual(['restore', 'cancel'])
  })
})
