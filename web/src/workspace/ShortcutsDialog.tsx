import { printShortcut, SHORTCUTS } from './shortcuts'

interface ShortcutsDialogProps {
  apple: boolean
  onClose: () => void
}

/** Every workspace shortcut with its keys, over the workspace. */
export function ShortcutsDialog({ apple, onClose }: ShortcutsDialogProps) {
  return (
    <div className="dialog-backdrop" onClick={onClose}>
      <div
        id="shortcuts-dialog"
        className="dialog"
        role="dialog"
        aria-modal="true"
        aria-labelledby="shortcuts-title"
        onClick={(event) => event.stopPropagation()}
        onKeyDown={(event) => event.key === 'Escape' && onClose()}
      >
        <h2 id="shortcuts-title">Keyboard shortcuts</h2>
        <dl className="shortcut-list">
          {SHORTCUTS.map((shortcut) => (
            <div key={shortcut.id} className="shortcut">
              <dt>{shortcut.label}</dt>
              <dd>
                <kbd>{printShortcut(shortcut, apple)}</kbd>
              </dd>
            </div>
          ))}
        </dl>
        <p className="dialog-note">When the terminal has focus, other shortcuts go to your shell.</p>
        <button className="plain-button" autoFocus onClick={onClose}>
          Close
        </button>
      </div>
    </div>
  )
}
