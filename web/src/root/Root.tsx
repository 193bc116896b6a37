import { useEffect, useState } from 'react'
import type { Opening } from '../picker/opening'
import { Walkthrough } from '../onboarding/Walkthrough'
import { Picker } from '../picker/Picker'
import { Workspace } from '../workspace/Workspace'
import { screenFor, start, walkedThrough, type Start } from './start'

/** The whole page: start-up, the walk-through on a first start, then the picker or the open repository. */
export function Root() {
  const [started, setStarted] = useState<Start | null>(null)
  const [opened, setOpened] = useState<Opening | null>(null)

  useEffect(() => {
    let live = true
    start().then((result) => live && setStarted(result))
    return () => {
      live = false
    }
  }, [])

  // The account control (AccountProvider, in main.tsx) wraps every screen below, for the page's whole life.
  const screen = screenFor(started, opened)
  switch (screen.kind) {
    case 'blank':
      return <div className="blank" />
    case 'walkthrough':
      return <Walkthrough settings={screen.settings} onFinish={(settings) => setStarted(walkedThrough(settings))} />
    case 'workspace':
      // Keyed by the path, so another repository opens afresh instead of inheriting this one's state.
      return <Workspace key={screen.opening.path} path={screen.opening.path} note={screen.opening.note} onClose={() => setOpened(null)} />
    case 'picker':
      return <Picker mcp={screen.settings.mcp} onOpen={setOpened} />
  }
}
