import './workspace.css'

interface WorkspaceProps {
  path: string
  /** Said when the path was opened (a folder that is not a repository). */
  note: string | null
  onClose: () => void
}

/** The screen of an open repository; for now only the path and the way back. */
export function Workspace({ path, note, onClose }: WorkspaceProps) {
  return (
    <main id="workspace" className="workspace">
      {note && (
        <p id="picker-note" className="workspace-note" role="status">
          {note}
        </p>
      )}
      <p id="workspace-path" className="workspace-path" title={path}>
        {path}
      </p>
      <button id="close-workspace" className="plain-button" onClick={onClose}>
        Close this repository
      </button>
    </main>
  )
}
