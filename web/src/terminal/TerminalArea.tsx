import { lazy, Suspense, useEffect, useRef, useState, type PointerEvent, type ReactNode } from 'react'
import { readSettings, saveSettings } from '../lib/settings'
import { termUsage } from '../lib/usage'
import { TERMINAL_ATTRIBUTE } from '../workspace/use-shortcuts'
import { createQueue } from './queue'
import { arrowStep, clampSize, START_SIZE, type Dock } from './separator'
import { queued } from './session'
import { UsageIndicator } from './usage/UsageIndicator'
import { useUsage } from './usage/use-usage'
import './terminal.css'

// The emulator loads when the terminal is first shown, not with the page.
const Emulator = lazy(() => import('./Emulator').then((module) => ({ default: module.Emulator })))

// Usage requests wait their turn with the other terminal commands.
const askUsage = (id: string) => queued(() => termUsage(id))

// Saving the dock reads the settings, changes one field and writes them: one save at a time.
const saving = createQueue()

interface TerminalAreaProps {
  path: string
  shown: boolean
  /** Hides the panel ("hide", or "×" after ending the session). */
  onHide: () => void
  /** The content the panel shares the area with. */
  children: ReactNode
}

const OTHER: Record<Dock, Dock> = { bottom: 'right', right: 'bottom' }

/** The workspace's content with the terminal panel docked at its bottom or right. */
export function TerminalArea({ path, shown, onHide, children }: TerminalAreaProps) {
  const [mounted, setMounted] = useState(false)
  const [generation, setGeneration] = useState(0)
  const [dock, setDock] = useState<Dock>('bottom')
  const switched = useRef(false)
  const [sizes, setSizes] = useState(START_SIZE)
  const [error, setError] = useState<string | null>(null)
  const [liveId, setLiveId] = useState<string | null>(null)
  const usage = useUsage(liveId, askUsage)
  const area = useRef<HTMLDivElement>(null)

  useEffect(() => {
    if (shown) setMounted(true)
  }, [shown])

  useEffect(() => {
    let live = true
    readSettings()
      .then((settings) => live && !switched.current && setDock(settings.terminal_dock))
      .catch(() => {})
    return () => {
      live = false
    }
  }, [])

  const areaSize = () => {
    const box = area.current?.getBoundingClientRect()
    return box ? (dock === 'bottom' ? box.height : box.width) : null
  }
  const resize = (size: number) => setSizes((current) => ({ ...current, [dock]: clampSize(size, dock, areaSize()) }))

  // Only the newest save's failure is worth saying: a later switch may have been saved since.
  const saves = useRef(0)
  function moveTo(next: Dock) {
    switched.current = true
    setDock(next)
    setError(null)
    const save = ++saves.current
    void saving(async () => saveSettings({ ...(await readSettings()), terminal_dock: next })).catch(
      (failure) => save === saves.current && setError(`Could not save terminal position: ${failure}`),
    )
  }

  function drag(event: PointerEvent<HTMLDivElement>) {
    const separator = event.currentTarget
    separator.setPointerCapture(event.pointerId)
    const move = (moved: globalThis.PointerEvent) => {
      const box = area.current!.getBoundingClientRect()
      resize(dock === 'bottom' ? box.bottom - moved.clientY : box.right - moved.clientX)
    }
    const ends = ['pointerup', 'pointercancel', 'lostpointercapture'] as const
    const stop = () => {
      separator.removeEventListener('pointermove', move)
      for (const end of ends) separator.removeEventListener(end, stop)
    }
    separator.addEventListener('pointermove', move)
    for (const end of ends) separator.addEventListener(end, stop)
  }

  function end() {
    setMounted(false)
    setGeneration((current) => current + 1)
    onHide()
  }

  const size = clampSize(sizes[dock], dock, areaSize())
  return (
    <div className={`terminal-area dock-${dock}`} ref={area}>
      <div className="terminal-content">{children}</div>
      {mounted && (
        <>
          <div
            className="terminal-separator"
            role="separator"
            aria-orientation={dock === 'bottom' ? 'horizontal' : 'vertical'}
            tabIndex={0}
            hidden={!shown}
            onPointerDown={drag}
            onKeyDown={(event) => {
              const step = arrowStep(event.key, dock)
              if (step === 0) return
              event.preventDefault()
              resize(size + step)
            }}
          />
          <section
            id="terminal-panel"
            className="terminal-panel"
            hidden={!shown}
            style={dock === 'bottom' ? { height: size } : { width: size }}
            {...{ [TERMINAL_ATTRIBUTE]: '' }}
          >
            <header className="terminal-header">
              <span className="terminal-title">terminal</span>
              <UsageIndicator usage={usage} />
              <span className="terminal-buttons">
                <button id="terminal-dock" className="plain-button" aria-label={`Move terminal to ${OTHER[dock]}`} onClick={() => moveTo(OTHER[dock])}>
                  {`dock ${OTHER[dock]}`}
                </button>
                <button id="terminal-hide" className="plain-button" onClick={onHide}>
                  hide
                </button>
                <button id="terminal-end" className="plain-button" onClick={end}>
                  ×
                </button>
              </span>
            </header>
            {error && (
              <p className="terminal-notice" role="alert">
                {error}
              </p>
            )}
            <Suspense fallback={<div className="terminal-screen" />}>
              <Emulator key={generation} path={path} shown={shown} onLive={setLiveId} />
            </Suspense>
          </section>
        </>
      )}
    </div>
  )
}
