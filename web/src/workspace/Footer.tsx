import { CategoryBars } from '../frame/CategoryBars'
import type { ConfiguredAgent } from '../lib/agents'

interface FooterProps {
  path: string
  scores: Record<string, number>
  scoring: boolean
  agents: readonly ConfiguredAgent[]
  /** The terminal shortcut as printed, for the toggle's label. */
  terminalKeys: string
  onToggleTerminal: () => void
  onShowShortcuts: () => void
  onClose: () => void
  onToggleRules: () => void
}

/** The repository, its last scores, the agents set up for MCP, and the workspace's buttons. */
export function Footer(props: FooterProps) {
  const { path, scores, scoring, agents, terminalKeys } = props
  return (
    <footer className="workspace-footer">
      <span id="workspace-path" className="workspace-path" title={path}>
        {path}
      </span>
      <span className={scoring ? 'footer-scores scoring' : 'footer-scores'}>
        <CategoryBars scores={scores} />
      </span>
      <span className="footer-agents">
        {agents.length === 0
          ? 'no agents configured'
          : agents.map((agent) => (
              <span key={agent.command} className="footer-agent">
                {agent.label}{' '}
                <span className="agent-check" title="configured for MCP">
                  ✓
                </span>
              </span>
            ))}
      </span>
      <span className="footer-buttons">
        <button id="toggle-terminal" className="plain-button" onClick={props.onToggleTerminal}>{`Toggle terminal (${terminalKeys})`}</button>
        <button id="show-shortcuts" className="plain-button" onClick={props.onShowShortcuts}>
          Keyboard shortcuts
        </button>
        <button id="close-workspace" className="plain-button" onClick={props.onClose}>
          Close this repository
        </button>
        <button id="toggle-rules" className="plain-button" onClick={props.onToggleRules}>
          Settings
        </button>
      </span>
    </footer>
  )
}
