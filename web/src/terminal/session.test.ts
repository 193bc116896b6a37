import { afterEach, describe, expect, it, vi } from 'vitest'
import { fakeHost, type Call } from '../testing/fakes'
import { OUTSIDE_APP, TerminalSession } from './session'

afterEach(() => vi.unstubAllGlobals())

const REPLIES = {
  term_open: { value: null },
  term_write: { value: null },
  term_resize: { value: null },
  term_close: { value: null },
}

function started() {
  const calls = fakeHost(REPLIES)
  const seen = { data: [] as number[][], errors: [] as string[], ends: 0 }
  const session = new TerminalSession('/src/a', {
    data: (bytes) => seen.data.push([...bytes]),
    error: (text) => seen.errors.push(text),
    end: () => seen.ends++,
  })
  // What the native side sends on the session's output channel.
  const send = (message: unknown) => {
    const channel = (calls.find((call) => call.cmd === 'term_open')!.args.output as { __channel: number }).__channel
    ;(window as unknown as { __tevo: { receive(m: unknown): void } }).__tevo.receive({ channel, message })
  }
  return { calls, seen, session, send }
}

const settled = () => new Promise((resolve) => setTimeout(resolve, 0))
const sent = (calls: Call[]) => calls.map((call) => `${call.cmd} ${JSON.stringify(call.args.bytes ?? call.args.rows ?? '')}`)

describe('TerminalSession', () => {
  it('opens in the repository with its size and a channel, then sends in order', async () => {
    const { calls, session } = started()
    session.write('x')
    await session.open(24, 80)
    expect(calls[0]).toEqual({ cmd: 'term_open', args: { id: session.id, path: '/src/a', rows: 24, cols: 80, output: { __channel: expect.any(Number) } } })
    expect(session.id).toMatch(/^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/)
    session.write('é!')
    session.writeBinary('\x80\xff')
    session.resize(30, 100)
    session.close()
    session.close()
    await settled()
    expect(sent(calls)).toEqual(['term_open 24', 'term_write [195,169,33]', 'term_write [128,255]', 'term_resize 30', 'term_close ""'])
  })

  it('passes output on, and after the shell ends closes once and sends nothing more', async () => {
    const { calls, seen, session, send } = started()
    await session.open(24, 80)
    send({ kind: 'data', value: [104, 105] })
    send({ kind: 'error', value: 'Input/output error' })
    send({ kind: 'end' })
    session.write('ls\n')
    session.resize(10, 10)
    session.close()
    await settled()
    expect(seen).toEqual({ data: [[104, 105]], errors: ['Input/output error'], ends: 1 })
    expect(sent(calls)).toEqual(['term_open 24', 'term_close ""'])
    expect(session.live()).toBe(false)
  })

  it('fails to open outside the app with a sentence', async () => {
    const session = new TerminalSession('/src/a', { data() {}, error() {}, end() {} })
    await expect(session.open(24, 80)).rejects.toBe(OUTSIDE_APP)
  })

  it('a failed open leaves the session closed to input', async () => {
    const calls = fakeHost({ term_open: { error: 'a terminal is already open for this window' } })
    const session = new TerminalSession('/src/a', { data() {}, error() {}, end() {} })
    await expect(session.open(24, 80)).rejects.toBe('a terminal is already open for this window')
    session.write('x')
    await settled()
    expect(calls.map((call) => call.cmd)).toEqual(['term_open'])
  })
})
