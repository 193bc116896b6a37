// Stand-ins for the native side, the document root and local storage, for tests run in node.

import { vi } from 'vitest'

/** What the fake native side answers a command: a value, or a failure text. */
export type Reply = { value: unknown } | { error: string }

export interface Call {
  cmd: string
  args: Record<string, unknown>
}

/**
 * Puts a bridge on a stubbed window that answers each command from `replies`
 * (a command without a reply fails) and records every call. Undo with
 * vi.unstubAllGlobals().
 */
export function fakeHost(replies: Record<string, Reply>): Call[] {
  const calls: Call[] = []
  const bridge = {
    receive: null as ((message: unknown) => void) | null,
    send(text: string) {
      const { id, cmd, args } = JSON.parse(text)
      calls.push({ cmd, args })
      const reply = replies[cmd] ?? { error: `no reply for ${cmd}` }
      const message = 'value' in reply ? { id, ok: true, value: reply.value } : { id, ok: false, error: reply.error }
      queueMicrotask(() => bridge.receive?.(message))
    },
  }
  vi.stubGlobal('window', { __tevo: bridge })
  return calls
}

/** A stand-in for the document root and local storage, enough for the theme. */
export function fakeDocument() {
  const attributes = new Map<string, string>()
  const stored = new Map<string, string>()
  vi.stubGlobal('document', {
    documentElement: {
      setAttribute: (name: string, value: string) => attributes.set(name, value),
      removeAttribute: (name: string) => attributes.delete(name),
    },
  })
  vi.stubGlobal('localStorage', {
    getItem: (key: string) => stored.get(key) ?? null,
    setItem: (key: string, value: string) => stored.set(key, value),
    removeItem: (key: string) => stored.delete(key),
  })
  return { attributes, stored }
}
