import { hasHost, invoke } from '../host'

/** Where the app serves MCP to the agents on this computer. */
export const MCP_URL = 'http://127.0.0.1:8394/mcp'

/** The local MCP endpoint as the app reports it. */
export interface McpState {
  running: boolean
  url: string
  /** Why the endpoint is not running; null when nothing is wrong. */
  trouble: string | null
}

/** What registering the endpoint with one agent command came to. */
export interface Configured {
  command: string
  ok: boolean
  /** One line for the person. */
  said: string
  /** The command line that ran; empty when nothing ran. */
  ran: string
}

/** The endpoint's state. Outside the app: not running, at its usual address, with no trouble. Rejects with the failure text. */
export async function mcpState(): Promise<McpState> {
  if (!hasHost()) return { running: false, url: MCP_URL, trouble: null }
  return invoke<McpState>('mcp_state')
}

/**
 * Registers the endpoint with each agent command, in the order given, and
 * answers one result per command. Outside the app: none. Rejects with the failure text.
 */
export async function configureMcp(commands: readonly string[]): Promise<Configured[]> {
  if (!hasHost()) return []
  return invoke<Configured[]>('configure_mcp', { commands })
}
