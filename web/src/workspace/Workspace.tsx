import { useCallback, useEffect, useMemo, useRef, useState } from 'react'
import { REPORT_DRAWN, TREE_DRAWN, useMarkOnce } from '../lib/marks'
import { ContentArea } from './ContentArea'
import { findingsPerFile } from './findings'
import { Footer } from './Footer'
import { isApple, printShortcut, TERMINAL_TOGGLE, type Shortcut } from './shortcuts'
import { ShortcutsDialog } from './ShortcutsDialog'
import { TabBar } from './TabBar'
import { appendTab, closeTab, moveTab, NO_TABS, openTab, type Tabs } from './tabs'
import { TreePanel } from './TreePanel'
import { TerminalArea } from '../terminal/TerminalArea'
import { useShortcuts } from './use-shortcuts'
import { useTreeAndScore } from './use-tree-and-score'
import { useWorkspaceSetup } from './use-workspace-setup'
import './workspace.css'

interface WorkspaceProps {
  path: string
  /** Said when the path was opened (a folder that is not a repository). */
  note: string | null
  onClose: () => void
}

const APPLE = typeof navigator !== 'undefined' && isApple(navigator.platform)

/** The screen of an open repository: its tree, its open files and report, and the footer. */
export function Workspace({ path, note, onClose }: WorkspaceProps) {
  const { listing, scanError, score, scoreError, scoring, scan } = useTreeAndScore(path)
  const rescan = useCallback(() => void scan(false), [scan])
  const { settings, agents } = useWorkspaceSetup(path, rescan)
  const [tabs, setTabs] = useState<Tabs>(NO_TABS)
  const [line, setLine] = useState<number | null>(null)
  // null until the person toggles it; until then the settings' default holds.
  const [onlyChangedChoice, setOnlyChangedChoice] = useState<boolean | null>(null)
  const [rulesShown, setRulesShown] = useState(false)
  const [shortcutsShown, setShortcutsShown] = useState(false)
  const [terminalShown, setTerminalShown] = useState(false)
  const focusBeforeTerminal = useRef<HTMLElement | null>(null)
  const found = useMemo(() => findingsPerFile(score?.report), [score])
  const showOnlyChanged = onlyChangedChoice ?? settings?.only_changed ?? false

  useEffect(rescan, [rescan])
  useMarkOnce(listing !== null, TREE_DRAWN)
  useMarkOnce(score !== null, REPORT_DRAWN)

  function open(file: string, at: number | null) {
    if (!listing?.entries.some((entry) => entry.path === file)) return
    setTabs((current) => openTab(current, file))
    setLine(at)
  }

  function pickTab(file: string) {
    setTabs((current) => ({ ...current, active: file }))
    setLine(null)
    setRulesShown(false)
  }

  function toggleTerminal() {
    if (!terminalShown) focusBeforeTerminal.current = document.activeElement as HTMLElement | null
    else focusBeforeTerminal.current?.focus()
    setTerminalShown(!terminalShown)
  }

  useShortcuts(APPLE, (id: Shortcut['id']) => (id === 'terminal.toggle' ? toggleTerminal() : setShortcutsShown(true)))

  const noted = note && (
    <p id="picker-note" className="workspace-note" role="status">
      {note}
    </p>
  )

  if (scanError !== null)
    return (
      <main id="workspace" className="workspace workspace-failed">
        {noted}
        <p className="scan-error" role="alert">
          {scanError}
        </p>
        <button id="close-workspace" className="plain-button link" onClick={onClose}>
          ← open something else
        </button>
      </main>
    )

  return (
    <main id="workspace" className="workspace">
      {noted}
      <div className="workspace-body">
        {listing ? (
          <TreePanel
            listing={listing}
            found={found}
            onlyChanged={showOnlyChanged}
            onToggleChanged={() => setOnlyChangedChoice(!showOnlyChanged)}
            selected={tabs.active}
            onOpen={(file) => open(file, null)}
          />
        ) : (
          <nav id="tree" className="tree-panel" />
        )}
        <section className="workspace-content">
          <TerminalArea path={path} shown={terminalShown} onHide={() => terminalShown && toggleTerminal()}>
            <TabBar
              tabs={tabs}
              found={found}
              onPick={pickTab}
              onClose={(file) => setTabs((current) => closeTab(current, file))}
              onMove={(from, to) => setTabs((current) => moveTab(current, from, to))}
              onDropFile={(file) => setTabs((current) => appendTab(current, file))}
            />
            <div className="workspace-view">
              <ContentArea
                path={path}
                version={listing?.id ?? null}
                rulesShown={rulesShown}
                activeTab={tabs.active}
                line={line}
                score={score}
                scoreError={scoreError}
                scoring={scoring}
                onOpenFinding={open}
                onRetry={rescan}
                onRulesChanged={rescan}
              />
            </div>
          </TerminalArea>
        </section>
      </div>
      <Footer
        path={path}
        scores={score?.report.scores ?? {}}
        scoring={scoring}
        agents={agents}
        terminalKeys={printShortcut(TERMINAL_TOGGLE, APPLE)}
        onToggleTerminal={toggleTerminal}
        onShowShortcuts={() => setShortcutsShown(true)}
        onClose={onClose}
        onToggleRules={() => {
          setRulesShown(!rulesShown)
          setLine(null)
        }}
      />
      {shortcutsShown && <ShortcutsDialog apple={APPLE} onClose={() => setShortcutsShown(false)} />}
    </main>
  )
}
