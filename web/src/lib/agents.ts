import { hasHost, invoke } from '../host'

/** A coding agent's command-line tool, as found on this computer. */
export interface Agent {
  command: string
  label: string
  /** Where it was found; null when it is not installed. */
  path: string | null
}

/** An agent command configured for MCP, with the name to show for it. */
export interface ConfiguredAgent {
  command: string
  label: string
}

/** The agents tevo knows about, found or not. Outside the app: empty. Rejects when the search fails. */
export async function localAgents(): Promise<Agent[]> {
  if (!hasHost()) return []
  return invoke<Agent[]>('local_agents')
}

/** The configured commands in their order, each labelled by its agent, else by the command itself. */
export function configuredAgents(mcp: readonly string[], agents: readonly Agent[]): ConfiguredAgent[] {
  return mcp.map((command) => ({
    command,
    label: agents.find((agent) => agent.command === command)?.label ?? command,
  }))
}
