import { AgentResults } from './AgentResults'
import { endpointTrouble, foundAgents, type WalkState } from './walkthrough'
import { AGENTS_FOUND, LOOKING, MCP_LOCAL, NO_AGENTS_FOUND } from './walkthrough-text'

interface AgentsStepProps {
  state: WalkState
  onToggle: (command: string) => void
}

/** The agents found on this computer, to register with the local MCP endpoint. */
export function AgentsStep({ state, onToggle }: AgentsStepProps) {
  return (
    <div className="walkthrough-step" data-step="agents">
      <AgentsBody state={state} onToggle={onToggle} />
    </div>
  )
}

function AgentsBody({ state, onToggle }: AgentsStepProps) {
  if (state.agents === null) return <p className="walkthrough-looking">{LOOKING}</p>
  const found = foundAgents(state.agents)
  if (found.length === 0)
    return (
      <>
        <p>{NO_AGENTS_FOUND}</p>
        {state.lookFailure && <p className="walkthrough-failure">{state.lookFailure}</p>}
      </>
    )
  const trouble = endpointTrouble(state.endpoint)
  const locked = state.busy !== null || state.results !== null
  return (
    <>
      <p>{AGENTS_FOUND}</p>
      <div className="walkthrough-chips" role="group" aria-label="agents">
        {found.map((agent) => (
          <button
            key={agent.command}
            className="walkthrough-chip"
            data-agent={agent.command}
            title={agent.path ?? undefined}
            aria-pressed={state.selected.includes(agent.command)}
            disabled={locked}
            onClick={() => onToggle(agent.command)}
          >
            {agent.label}
          </button>
        ))}
      </div>
      {trouble && (
        <p className="walkthrough-failure" role="alert">
          {trouble}
        </p>
      )}
      {state.results && <AgentResults results={state.results} />}
      <p className="walkthrough-aside">{MCP_LOCAL}</p>
    </>
  )
}
