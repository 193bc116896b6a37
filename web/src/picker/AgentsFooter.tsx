import { useEffect, useState } from 'react'
import { configuredAgents, localAgents, type Agent } from '../lib/agents'

export const NO_AGENTS = 'no agents configured for MCP'
export const SETTINGS_NOTE = 'Settings are not built yet — the walkthrough sets the few there are.'

/** The picker's footer: the agents set up to talk to tevo over MCP, and the settings button. */
export function AgentsFooter({ mcp }: { mcp: readonly string[] }) {
  // null while the agents are being looked up, so labels do not change under the reader.
  const [agents, setAgents] = useState<Agent[] | null>(mcp.length === 0 ? [] : null)
  const [settingsShown, setSettingsShown] = useState(false)

  useEffect(() => {
    if (mcp.length === 0) return
    let live = true
    localAgents()
      .catch((): Agent[] => [])
      .then((found) => live && setAgents(found))
    return () => {
      live = false
    }
  }, [mcp])

  return (
    <footer id="agents-footer" className="agents-footer">
      {settingsShown && (
        <p className="settings-note" role="status">
          {SETTINGS_NOTE}
        </p>
      )}
      <div className="agents-footer-row">
        {agents && <ConfiguredAgents mcp={mcp} agents={agents} />}
        <button
          className="plain-button settings-button"
          aria-expanded={settingsShown}
          onClick={() => setSettingsShown((shown) => !shown)}
        >
          Settings
        </button>
      </div>
    </footer>
  )
}

function ConfiguredAgents({ mcp, agents }: { mcp: readonly string[]; agents: Agent[] }) {
  if (mcp.length === 0) return <span className="no-agents">{NO_AGENTS}</span>
  return (
    <ul className="agents">
      {configuredAgents(mcp, agents).map((agent) => (
        <li key={agent.command} className="agent" title="configured for MCP">
          <span className="agent-tick">✓</span> {agent.label}
        </li>
      ))}
    </ul>
  )
}
