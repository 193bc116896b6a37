import { Channel, hasHost, invoke } from '../host'
import { createQueue } from './queue'

/** What the native side sends on a terminal's output channel. */
export type Output = { kind: 'data'; value: number[] } | { kind: 'error'; value: string } | { kind: 'end' }

export interface SessionEvents {
  data(bytes: Uint8Array): void
  error(text: string): void
  /** The shell exited; the session has queued its own close. */
  end(): void
}

export const OUTSIDE_APP = 'The terminal is available in the desktop app.'

// Every terminal command of the page goes through this one queue, so a session's open is
// always answered before its writes, resizes and close are sent.
export const queued = createQueue()

/** A random (version 4) UUID, from the page's source of randomness. */
function randomUuid(): string {
  const bytes = crypto.getRandomValues(new Uint8Array(16))
  bytes[6] = (bytes[6] & 0x0f) | 0x40
  bytes[8] = (bytes[8] & 0x3f) | 0x80
  const hex = [...bytes].map((byte) => byte.toString(16).padStart(2, '0')).join('')
  return `${hex.slice(0, 8)}-${hex.slice(8, 12)}-${hex.slice(12, 16)}-${hex.slice(16, 20)}-${hex.slice(20)}`
}

/** One shell in the repository folder, seen from the page. */
export class TerminalSession {
  readonly id = randomUuid()
  opened = false
  closed = false
  ended = false
  private readonly output: Channel<Output>
  private readonly encoder = new TextEncoder()

  constructor(
    private readonly path: string,
    private readonly events: SessionEvents,
  ) {
    this.output = new Channel<Output>((message) => this.receive(message))
  }

  /** Starts the shell at the emulator's size. Rejects with the failure text. */
  async open(rows: number, cols: number): Promise<void> {
    if (!hasHost()) throw OUTSIDE_APP
    await queued(() => invoke('term_open', { id: this.id, path: this.path, rows, cols, output: this.output }))
    this.opened = true
  }

  /** Typed text, sent as UTF-8. */
  write(text: string): void {
    this.send([...this.encoder.encode(text)])
  }

  /** Binary input from the emulator: each character code is one byte. */
  writeBinary(data: string): void {
    this.send([...data].map((character) => character.charCodeAt(0) & 0xff))
  }

  resize(rows: number, cols: number): void {
    if (this.live()) void queued(() => invoke('term_resize', { id: this.id, rows, cols })).catch(() => {})
  }

  /** Ends the shell; only the first call sends anything. */
  close(): void {
    if (this.closed) return
    this.closed = true
    this.output.close()
    void queued(() => invoke('term_close', { id: this.id })).catch((error) => console.error('Could not close terminal:', error))
  }

  /** Open, and neither closed nor ended: input and usage requests are sent only then. */
  live(): boolean {
    return this.opened && !this.closed && !this.ended
  }

  private send(bytes: number[]): void {
    if (this.live() && bytes.length > 0) void queued(() => invoke('term_write', { id: this.id, bytes })).catch(() => {})
  }

  private receive(message: Output): void {
    if (message.kind === 'data') this.events.data(Uint8Array.from(message.value))
    else if (message.kind === 'error') this.events.error(message.value)
    else if (message.kind === 'end') {
      this.ended = true
      this.events.end()
      this.close()
    }
  }
}
