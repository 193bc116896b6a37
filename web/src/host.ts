// The one module that talks to the native side. Everything else in the page
// goes through invoke, listen and Channel, so the page also loads (and fails
// politely) outside the app.

/** What the native side injects into tevo://app pages. */
interface Bridge {
  send(text: string): void
  receive: ((message: unknown) => void) | null
}

declare global {
  interface Window {
    __tevo?: Bridge
  }
}

const NO_HOST = "tevo's native side is not here: open this page in the tevo app"

interface Pending {
  resolve(value: unknown): void
  reject(error: string): void
}

let nextCall = 1
let nextChannel = 1
let installed: Bridge | null = null
const pending = new Map<number, Pending>()
const listeners = new Map<string, Set<(payload: unknown) => void>>()
const channels = new Map<number, Channel<unknown>>()

function bridge(): Bridge | undefined {
  return typeof window === 'undefined' ? undefined : window.__tevo
}

/** True when the page runs inside the app, with the native side listening. */
export function hasHost(): boolean {
  return bridge() !== undefined
}

// Installed on first use rather than at import, so that merely importing this
// module never touches the bridge; a reloaded page gets a fresh bridge and module.
function connect(): Bridge | undefined {
  const host = bridge()
  if (host && installed !== host) {
    host.receive = dispatch
    installed = host
  }
  return host
}

/**
 * Calls a native command with its arguments as one JSON object. Resolves with
 * the command's value; rejects with its failure text, never with an Error.
 */
export function invoke<T>(cmd: string, args: Record<string, unknown> = {}): Promise<T> {
  const host = connect()
  if (!host) return Promise.reject(NO_HOST)
  const id = nextCall++
  return new Promise<T>((resolve, reject) => {
    pending.set(id, { resolve: resolve as (value: unknown) => void, reject })
    try {
      host.send(JSON.stringify({ id, cmd, args }))
    } catch (error) {
      // Unserialisable arguments or a dead bridge: no reply will ever come.
      pending.delete(id)
      reject(describe(error))
    }
  })
}

/**
 * Calls handler with the payload of every native event of that name until the
 * returned function is called. Outside the app nothing ever arrives.
 */
export function listen<T>(event: string, handler: (payload: T) => void): () => void {
  connect()
  const wrapped = handler as (payload: unknown) => void
  let set = listeners.get(event)
  if (!set) listeners.set(event, (set = new Set()))
  set.add(wrapped)
  return () => {
    const current = listeners.get(event)
    current?.delete(wrapped)
    if (current?.size === 0) listeners.delete(event)
  }
}

/**
 * A page-side endpoint for a stream of native messages (terminal output). Pass
 * it as a command argument: it travels as {"__channel": k}. Call close() once
 * the stream is over so the channel can be collected.
 */
export class Channel<T> {
  readonly id: number
  onmessage: (message: T) => void = () => {}

  constructor(onmessage?: (message: T) => void) {
    connect()
    this.id = nextChannel++
    if (onmessage) this.onmessage = onmessage
    channels.set(this.id, this as Channel<unknown>)
  }

  close(): void {
    channels.delete(this.id)
  }

  toJSON(): { __channel: number } {
    return { __channel: this.id }
  }
}

function dispatch(raw: unknown): void {
  const message = typeof raw === 'string' ? parse(raw) : raw
  if (typeof message !== 'object' || message === null) return
  const m = message as Record<string, unknown>
  if (typeof m.id === 'number') settle(m)
  else if (typeof m.event === 'string') announce(m.event, m.payload)
  else if (typeof m.channel === 'number') deliver(m.channel, m.message)
}

function settle(m: Record<string, unknown>): void {
  const call = pending.get(m.id as number)
  if (!call) return
  pending.delete(m.id as number)
  if (m.ok === true) call.resolve(m.value)
  else call.reject(typeof m.error === 'string' ? m.error : describe(m.error))
}

function announce(event: string, payload: unknown): void {
  // A copy, so a handler that unlistens (or listens) does not disturb this round.
  for (const handler of [...(listeners.get(event) ?? [])]) guard(() => handler(payload))
}

function deliver(id: number, message: unknown): void {
  const channel = channels.get(id)
  if (channel) guard(() => channel.onmessage(message))
}

// A failing handler must not stop the others or bubble into the native side's
// script evaluation, where nobody would see it.
function guard(run: () => void): void {
  try {
    run()
  } catch (error) {
    console.error(error)
  }
}

function parse(text: string): unknown {
  try {
    return JSON.parse(text)
  } catch {
    return null
  }
}

function describe(error: unknown): string {
  if (error instanceof Error) return error.message
  return typeof error === 'string' ? error : JSON.stringify(error) ?? String(error)
}

/** Asks the person for one folder, titled "Open a repository"; null when they cancel. */
export function pickFolder(): Promise<string | null> {
  return invoke<string | null>('shell:pick_folder')
}

/** Opens an http, https, mailto or tel link in the desktop's application for it. */
export function openLink(url: string): Promise<null> {
  return invoke<null>('shell:open_link', { url })
}

/** Shows a file or folder in the file manager. */
export function reveal(path: string): Promise<null> {
  return invoke<null>('shell:reveal', { path })
}
