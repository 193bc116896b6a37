import { useEffect, useState } from 'react'
import { hasHost } from '../host'
import { Frame } from '../frame/Frame'
import { chooseFolder } from '../lib/folder'
import { forgetProject, recentProjects, type RecentProject } from '../lib/projects'
import { markPickerDrawn, WORKSPACE_OPENED } from '../lib/marks'
import { AgentsFooter } from './AgentsFooter'
import { BROWSER_NOTE, pickerFailure, prepareOpening, type Opening } from './opening'
import { RecentList } from './RecentList'
import './picker.css'

interface PickerProps {
  /** Agent commands configured for MCP, from the settings. */
  mcp: readonly string[]
  onOpen: (opening: Opening) => void
}

/** The first screen: open a folder, or one of the recent projects. */
export function Picker({ mcp, onOpen }: PickerProps) {
  const inApp = hasHost()
  // null until the list has been read, so the first drawing of it can be told apart.
  const [recent, setRecent] = useState<RecentProject[] | null>(null)
  const [failure, setFailure] = useState<string | null>(null)

  useEffect(() => {
    let live = true
    recentProjects()
      .catch((): RecentProject[] => [])
      .then((list) => live && setRecent(list))
    return () => {
      live = false
    }
  }, [])

  const listRead = recent !== null
  useEffect(() => {
    if (listRead) markPickerDrawn()
  }, [listRead])

  async function open(path: string) {
    performance.mark(WORKSPACE_OPENED)
    onOpen(await prepareOpening(path))
  }

  async function pick() {
    setFailure(null)
    let path: string | null
    try {
      path = await chooseFolder()
    } catch (error) {
      setFailure(pickerFailure(error))
      return
    }
    if (path) await open(path)
  }

  async function forget(path: string) {
    setRecent(await forgetProject(path).catch((): RecentProject[] => []))
  }

  return (
    <Frame footer={<AgentsFooter mcp={mcp} />}>
      <section className="picker-open">
        <button id="open-repository" className="primary-button" disabled={!inApp} onClick={pick}>
          Open Repository
        </button>
        {!inApp && <p className="picker-hint">{BROWSER_NOTE}</p>}
        {failure && (
          <p id="picker-note" className="picker-failure" role="alert">
            {failure}
          </p>
        )}
      </section>
      {recent && recent.length > 0 && <RecentList projects={recent} onOpen={open} onForget={forget} />}
    </Frame>
  )
}
