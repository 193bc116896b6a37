import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'

type Host = typeof import('./host')

// A stand-in for the injected bridge: it keeps what the page sent and lets a
// test deliver messages the way the native side does.
function fakeBridge() {
  const sent: Record<string, unknown>[] = []
  const bridge = {
    receive: null as ((message: unknown) => void) | null,
    send(text: string) {
      sent.push(JSON.parse(text))
    },
  }
  const deliver = (message: unknown) => {
    if (!bridge.receive) throw new Error('the page never installed receive')
    bridge.receive(message)
  }
  return { bridge, sent, deliver }
}

// Each test gets a fresh module, so ids, pending calls and listeners start empty.
async function load(): Promise<Host> {
  vi.resetModules()
  return import('./host')
}

async function inApp() {
  const fake = fakeBridge()
  vi.stubGlobal('window', { __tevo: fake.bridge })
  return { ...fake, host: await load() }
}

afterEach(() => {
  vi.unstubAllGlobals()
  vi.restoreAllMocks()
})

describe('invoke', () => {
  it('sends the command with its arguments and a fresh id', async () => {
    const { host, sent } = await inApp()
    void host.invoke('is_repo', { path: '/src/a' })
    void host.invoke('settings')
    expect(sent).toEqual([
      { id: sent[0].id, cmd: 'is_repo', args: { path: '/src/a' } },
      { id: sent[1].id, cmd: 'settings', args: {} },
    ])
    expect(sent[0].id).not.toBe(sent[1].id)
  })

  it('settles each call by its id when replies come out of order', async () => {
    const { host, sent, deliver } = await inApp()
    const cases = [
      { cmd: 'is_repo', reply: { ok: true, value: true }, outcome: { resolved: true } },
      { cmd: 'settings', reply: { ok: false, error: '/x: No such file' }, outcome: { rejected: '/x: No such file' } },
      { cmd: 'config_home', reply: { ok: true, value: null }, outcome: { resolved: null } },
      { cmd: 'scan_tree', reply: { ok: true, value: { id: 't1' } }, outcome: { resolved: { id: 't1' } } },
      { cmd: 'watch_tree', reply: { ok: false, error: { code: 3 } }, outcome: { rejected: '{"code":3}' } },
    ]
    const outcomes = cases.map((c) =>
      host.invoke(c.cmd).then(
        (resolved) => ({ resolved }),
        (rejected) => ({ rejected }),
      ),
    )
    for (const i of [3, 1, 4, 0, 2]) deliver({ id: sent[i].id, ...cases[i].reply })
    expect(await Promise.all(outcomes)).toEqual(cases.map((c) => c.outcome))
  })

  it('ignores replies to ids it never sent or already settled', async () => {
    const { host, sent, deliver } = await inApp()
    const call = host.invoke<number>('settings')
    deliver({ id: 999, ok: true, value: 1 })
    deliver({ id: sent[0].id, ok: true, value: 2 })
    deliver({ id: sent[0].id, ok: false, error: 'late' })
    await expect(call).resolves.toBe(2)
  })

  it('accepts a reply delivered as JSON text', async () => {
    const { host, sent, deliver } = await inApp()
    const call = host.invoke('is_repo', { path: '/' })
    deliver(JSON.stringify({ id: sent[0].id, ok: true, value: false }))
    await expect(call).resolves.toBe(false)
  })

  it('rejects with text when the arguments cannot be sent', async () => {
    const { host, sent } = await inApp()
    const call = host.invoke('remember_score', { scores: { security: 10n } })
    await expect(call).rejects.toBeTypeOf('string')
    expect(sent).toEqual([])
  })
})

describe('outside the app', () => {
  beforeEach(() => {
    vi.stubGlobal('window', undefined)
  })

  it('says so, and rejects calls with the sentence', async () => {
    const host = await load()
    expect(host.hasHost()).toBe(false)
    await expect(host.invoke('is_repo', { path: '/' })).rejects.toBe(
      "tevo's native side is not here: open this page in the tevo app",
    )
  })

  it('still lets the page listen and make channels', async () => {
    const host = await load()
    const unlisten = host.listen('tree:changed', () => {})
    expect(() => unlisten()).not.toThrow()
    expect(JSON.stringify(new host.Channel())).toMatch(/^\{"__channel":\d+\}$/)
  })
})

describe('bridge', () => {
  it('is left alone until first use, then receives', async () => {
    const { host, bridge } = await inApp()
    expect(host.hasHost()).toBe(true)
    expect(bridge.receive).toBeNull()
    host.listen('account-changed', () => {})
    expect(bridge.receive).toBeTypeOf('function')
  })

  it('shrugs off messages it cannot read', async () => {
    const { host, deliver } = await inApp()
    const seen = vi.fn()
    host.listen('tree:changed', seen)
    for (const junk of [null, 42, 'not json', '"text"', [], { what: 1 }]) deliver(junk)
    expect(seen).not.toHaveBeenCalled()
  })
})

describe('listen', () => {
  it('hands each event to its own listeners until they unlisten', async () => {
    const { host, deliver } = await inApp()
    const first = vi.fn()
    const second = vi.fn()
    const account = vi.fn()
    const unlistenFirst = host.listen('tree:changed', first)
    host.listen('tree:changed', second)
    host.listen('account-changed', account)

    deliver({ event: 'tree:changed', payload: { root: '/src/a' } })
    unlistenFirst()
    unlistenFirst()
    deliver({ event: 'tree:changed', payload: { root: '/src/b' } })
    deliver({ event: 'account-changed', payload: null })

    expect(first.mock.calls).toEqual([[{ root: '/src/a' }]])
    expect(second.mock.calls).toEqual([[{ root: '/src/a' }], [{ root: '/src/b' }]])
    expect(account.mock.calls).toEqual([[null]])
  })

  it('keeps one listener subscribed when the same handler is listening twice', async () => {
    const { host, deliver } = await inApp()
    const seen = vi.fn()
    const unlistenA = host.listen('tree:changed', seen)
    host.listen('account-changed', seen)
    unlistenA()
    deliver({ event: 'tree:changed', payload: 1 })
    deliver({ event: 'account-changed', payload: 2 })
    expect(seen.mock.calls).toEqual([[2]])
  })

  it('keeps delivering when one listener throws', async () => {
    const { host, deliver } = await inApp()
    const logged = vi.spyOn(console, 'error').mockImplementation(() => {})
    const after = vi.fn()
    host.listen('tree:changed', () => {
      throw new Error('boom')
    })
    host.listen('tree:changed', after)
    expect(() => deliver({ event: 'tree:changed', payload: 1 })).not.toThrow()
    expect(after).toHaveBeenCalledWith(1)
    expect(logged).toHaveBeenCalled()
  })

  it('lets a listener unlisten another during delivery without skipping anyone', async () => {
    const { host, deliver } = await inApp()
    const seen: string[] = []
    let unlistenB = () => {}
    host.listen('tree:changed', () => {
      seen.push('a')
      unlistenB()
    })
    unlistenB = host.listen('tree:changed', () => seen.push('b'))
    deliver({ event: 'tree:changed', payload: null })
    deliver({ event: 'tree:changed', payload: null })
    expect(seen).toEqual(['a', 'b', 'a'])
  })
})

describe('Channel', () => {
  it('travels in arguments as {"__channel": k}, one k per channel', async () => {
    const { host, sent } = await inApp()
    const a = new host.Channel<string>()
    const b = new host.Channel<string>()
    void host.invoke('term_open', { id: 't', rows: 24, cols: 80, output: a })
    expect(sent[0].args).toEqual({ id: 't', rows: 24, cols: 80, output: { __channel: a.id } })
    expect(JSON.parse(JSON.stringify(b))).toEqual({ __channel: b.id })
    expect(a.id).not.toBe(b.id)
  })

  it('delivers each message to the channel it names, until closed', async () => {
    const { host, deliver } = await inApp()
    const a = new host.Channel<string>()
    const b = new host.Channel<string>()
    const toA: string[] = []
    const toB: string[] = []
    a.onmessage = (m) => toA.push(m)
    b.onmessage = (m) => toB.push(m)

    deliver({ channel: b.id, message: 'b1' })
    deliver({ channel: a.id, message: 'a1' })
    deliver({ channel: 12345, message: 'nobody' })
    b.close()
    deliver({ channel: b.id, message: 'b2' })
    deliver({ channel: a.id, message: 'a2' })

    expect(toA).toEqual(['a1', 'a2'])
    expect(toB).toEqual(['b1'])
  })
})
