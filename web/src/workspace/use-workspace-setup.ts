import { useEffect, useState } from 'react'
import { configuredAgents, localAgents, type Agent, type ConfiguredAgent } from '../lib/agents'
import { rememberProject } from '../lib/projects'
import { defaultSettings, readSettings, type Settings } from '../lib/settings'
import { startWatching } from './watching'

/** What opening a repository sets up: the settings in force and the agents for the footer. */
export interface WorkspaceSetup {
  settings: Settings | null
  agents: ConfiguredAgent[]
}

/**
 * Remembers the project, reads the settings and agents, and while the settings
 * say so watches the tree, calling `changed` for each change.
 */
export function useWorkspaceSetup(path: string, changed: () => void): WorkspaceSetup {
  const [settings, setSettings] = useState<Settings | null>(null)
  const [agents, setAgents] = useState<ConfiguredAgent[]>([])

  useEffect(() => {
    let live = true
    rememberProject(path).catch(() => {})
    readSettings()
      .catch(defaultSettings)
      .then(async (read) => {
        if (!live) return
        setSettings(read)
        const found = await localAgents().catch((): Agent[] => [])
        if (live) setAgents(configuredAgents(read.mcp, found))
      })
    return () => {
      live = false
    }
  }, [path])

  const watch = settings?.watch ?? false
  useEffect(() => {
    if (!watch) return
    const stop = startWatching(path, changed)
    return () => void stop()
  }, [path, watch, changed])

  return { settings, agents }
}
