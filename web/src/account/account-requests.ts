import { listen as hostListen } from '../host'
import { SIGNED_OUT, type AccountView } from '../lib/account'
import type { AccountCommands } from './account-commands'

/** The pause between polls while a sign-in is pending. */
export const POLL_MS = 350

/** The native side's word that the account changed; it carries nothing. */
export const ACCOUNT_CHANGED = 'account-changed'

export const CONTACT_FAILED = 'Could not contact the desktop account service. Please retry.'

export type AccountRequest = 'restore' | 'refresh' | 'start' | 'poll' | 'cancel' | 'open-browser' | 'signout'

/** What the account control draws. */
export interface AccountSnapshot {
  view: AccountView
  /** A restore, refresh, sign-in or sign-out is on its way: its button says so. */
  busy: boolean
  /** The last "Open browser again" failed; the view itself stays as it was. */
  browserFailed: boolean
}

export interface Timers {
  set(run: () => void, ms: number): unknown
  clear(handle: unknown): void
}

export type Listen = (event: string, handler: () => void) => () => void

// Looked up at each call, so that fake timers installed after import still apply.
const GLOBAL_TIMERS: Timers = {
  set: (run, ms) => setTimeout(run, ms),
  clear: (handle) => clearTimeout(handle as ReturnType<typeof setTimeout>),
}

/** Where every page starts, before the native side has answered. */
export const FIRST_SNAPSHOT: AccountSnapshot = { view: SIGNED_OUT, busy: false, browserFailed: false }

const BUSY: ReadonlySet<AccountRequest> = new Set(['restore', 'refresh', 'start', 'signout'])

/**
 * The account requests of one page, one at a time. While a request is on its
 * way a further poll is remembered and sent once it returns, and anything else
 * is dropped; while the view is pending and nothing is on its way, a poll goes
 * out every POLL_MS. Once closed, answers still on their way are discarded.
 */
export class AccountRequests {
  private snapshot: AccountSnapshot = FIRST_SNAPSHOT
  // Bumped when the page moves on, so an answer from before is recognised and dropped.
  private generation = 0
  private closed = false
  private inFlight = false
  private pollAsked = false
  private timer: unknown = null
  private unlisten: (() => void) | null = null

  constructor(
    private readonly commands: AccountCommands,
    private readonly changed: (snapshot: AccountSnapshot) => void,
    private readonly timers: Timers = GLOBAL_TIMERS,
    private readonly listen: Listen = hostListen,
  ) {}

  get current(): AccountSnapshot {
    return this.snapshot
  }

  /** Listens for account changes, then restores the stored session. */
  open(): void {
    if (this.closed || this.unlisten) return
    this.unlisten = this.listen(ACCOUNT_CHANGED, () => this.ask('poll'))
    this.ask('restore')
  }

  /** Sends a request now, remembers a poll for later, or drops the request (see the class). */
  ask(request: AccountRequest): void {
    if (this.closed) return
    if (this.inFlight) {
      if (request === 'poll') this.pollAsked = true
      return
    }
    this.send(request)
  }

  /** Stops listening and polling, drops what is on its way and ends this window's pending sign-in. */
  close(): void {
    if (this.closed) return
    this.closed = true
    this.generation += 1
    this.unlisten?.()
    this.unlisten = null
    this.stopPolling()
    void attempt(() => this.commands.cancel())
  }

  private send(request: AccountRequest): void {
    this.stopPolling()
    this.inFlight = true
    const generation = this.generation
    // A failed "Open browser again" is said until the person asks for something else.
    this.update({ busy: BUSY.has(request), browserFailed: request === 'poll' && this.snapshot.browserFailed })
    attempt(() => this.command(request)).then((outcome) => {
      if (generation !== this.generation) return
      this.inFlight = false
      this.update({ ...this.outcome(request, outcome), busy: false })
      this.next()
    })
  }

  private command(request: AccountRequest): Promise<AccountView | null> {
    switch (request) {
      case 'restore':
        return this.commands.state(false)
      case 'refresh':
        return this.commands.state(true)
      case 'start':
        return this.commands.start()
      case 'poll':
        return this.commands.poll()
      case 'cancel':
        return this.commands.cancel()
      case 'open-browser':
        return this.commands.openBrowser().then(() => null)
      case 'signout':
        return this.commands.signout()
    }
  }

  private outcome(request: AccountRequest, outcome: Outcome): Partial<AccountSnapshot> {
    if (outcome.ok) return outcome.view ? { view: outcome.view } : {}
    if (request === 'open-browser') return { browserFailed: true }
    return { view: { ...this.snapshot.view, error: CONTACT_FAILED } }
  }

  private next(): void {
    if (this.pollAsked) {
      this.pollAsked = false
      this.send('poll')
    } else if (this.snapshot.view.status === 'pending') {
      this.timer = this.timers.set(() => {
        this.timer = null
        this.ask('poll')
      }, POLL_MS)
    }
  }

  private stopPolling(): void {
    if (this.timer === null) return
    this.timers.clear(this.timer)
    this.timer = null
  }

  private update(patch: Partial<AccountSnapshot>): void {
    const next = { ...this.snapshot, ...patch }
    // Polls mostly answer the same view: the page is told only of real changes.
    if (sameSnapshot(next, this.snapshot)) return
    this.snapshot = next
    this.changed(next)
  }
}

type Outcome = { ok: true; view: AccountView | null } | { ok: false }

// A command that throws fails like one that rejects.
function attempt(run: () => Promise<AccountView | null>): Promise<Outcome> {
  try {
    return run().then(
      (view) => ({ ok: true, view: view ?? null }),
      () => ({ ok: false }),
    )
  } catch {
    return Promise.resolve({ ok: false })
  }
}

function sameSnapshot(a: AccountSnapshot, b: AccountSnapshot): boolean {
  return a.busy === b.busy && a.browserFailed === b.browserFailed && JSON.stringify(a.view) === JSON.stringify(b.view)
}
