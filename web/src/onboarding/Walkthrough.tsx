import { Frame } from '../frame/Frame'
import type { Settings } from '../lib/settings'
import { useWalkthrough } from './use-walkthrough'
import { WalkthroughView } from './WalkthroughView'

interface WalkthroughProps {
  /** The settings read at start. */
  settings: Settings
  /** Called with the settings saved at the end. */
  onFinish: (settings: Settings) => void
}

/** The first start's four steps: language, theme, agents, and where things are kept. */
export function Walkthrough({ settings, onFinish }: WalkthroughProps) {
  const { state, walk } = useWalkthrough(settings, onFinish)
  return (
    <Frame>
      <WalkthroughView state={state} walk={walk} />
    </Frame>
  )
}
