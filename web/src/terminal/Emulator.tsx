import { FitAddon } from '@xterm/addon-fit'
import { Terminal } from '@xterm/xterm'
import '@xterm/xterm/css/xterm.css'
import { useEffect, useRef, useState } from 'react'
import { editorSettings } from '../lib/files'
import { onThemeChange } from '../lib/theme'
import { emulatorTheme, pageVariable } from './emulator-theme'
import { TerminalSession } from './session'

interface EmulatorProps {
  path: string
  shown: boolean
  /** The session's id while it is open and its shell runs, else null. */
  onLive: (id: string | null) => void
}

export const SHELL_EXITED = 'Shell exited. Close the session to start another.'

/** One shell session in the repository folder, on the screen of a terminal emulator. */
export function Emulator({ path, shown, onLive }: EmulatorProps) {
  const screen = useRef<HTMLDivElement>(null)
  const parts = useRef<{ terminal: Terminal; fit: FitAddon } | null>(null)
  const [notice, setNotice] = useState<string | null>(null)
  const [ended, setEnded] = useState(false)
  // The session outlives renders; it reports through the newest callback.
  const live = useRef(onLive)
  useEffect(() => {
    live.current = onLive
  })

  useEffect(() => {
    let gone = false
    let terminal: Terminal | null = null
    let resizing: ReturnType<typeof setTimeout> | undefined
    let frame = 0
    const session = new TerminalSession(path, {
      data: (bytes) => terminal?.write(bytes),
      error: setNotice,
      end: () => {
        setEnded(true)
        live.current(null)
      },
    })
    const applyTheme = () => terminal && (terminal.options.theme = emulatorTheme(pageVariable))
    let stopFollowingTheme = () => {}
    const fitted = new ResizeObserver(() => {
      if (frame === 0) frame = requestAnimationFrame(() => ((frame = 0), parts.current?.fit.fit()))
    })

    void (async () => {
      const settings = await editorSettings(path).catch(() => null)
      await document.fonts.ready
      if (gone || !screen.current) return
      terminal = new Terminal({
        fontFamily: pageVariable('--mono') || 'monospace',
        fontSize: 12.5,
        lineHeight: 19 / 12.5,
        cursorBlink: true,
        tabStopWidth: settings && settings.tab_size > 0 ? settings.tab_size : 4,
        theme: emulatorTheme(pageVariable),
      })
      const fit = new FitAddon()
      terminal.loadAddon(fit)
      terminal.open(screen.current)
      parts.current = { terminal, fit }
      fit.fit()
      terminal.onData((text) => session.write(text))
      terminal.onBinary((data) => session.writeBinary(data))
      terminal.onResize(({ rows, cols }) => {
        clearTimeout(resizing)
        resizing = setTimeout(() => session.resize(rows, cols), 100)
      })
      stopFollowingTheme = onThemeChange(applyTheme)
      fitted.observe(screen.current)
      terminal.focus()
      try {
        const [rows, cols] = [terminal.rows, terminal.cols]
        await session.open(rows, cols)
        if (gone || !session.live()) return
        live.current(session.id)
        // A resize while the shell was starting was not sent: send where it ended up.
        if (terminal.rows !== rows || terminal.cols !== cols) session.resize(terminal.rows, terminal.cols)
      } catch (failure) {
        if (!gone) setNotice(String(failure))
      }
    })()

    return () => {
      gone = true
      clearTimeout(resizing)
      cancelAnimationFrame(frame)
      fitted.disconnect()
      stopFollowingTheme()
      session.close()
      live.current(null)
      terminal?.dispose()
      parts.current = null
    }
  }, [path])

  useEffect(() => {
    if (!shown || !parts.current) return
    parts.current.fit.fit()
    parts.current.terminal.focus()
  }, [shown])

  return (
    <>
      {notice && (
        <p className="terminal-notice" role="alert">
          {notice}
        </p>
      )}
      {ended && <p className="terminal-notice terminal-ended">{SHELL_EXITED}</p>}
      <div className="terminal-screen" ref={screen} />
    </>
  )
}
