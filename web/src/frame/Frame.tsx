import type { ReactNode } from 'react'
import { AccountButton } from '../account/AccountButton'
import './frame.css'

interface FrameProps {
  children: ReactNode
  /** Pinned at the bottom right, over the grid. */
  footer?: ReactNode
}

/** The frame around the picker and the walk-through: colour bands, grid, header. */
export function Frame({ children, footer }: FrameProps) {
  return (
    <div className="frame">
      <div className="frame-bands" aria-hidden="true">
        <span className="band-green" />
        <span className="band-red" />
        <span className="band-yellow" />
        <span className="band-brown" />
      </div>
      <header className="frame-header">
        <span className="frame-word">tevo</span>
        <AccountButton />
      </header>
      <main className="frame-main">{children}</main>
      {footer && <div className="frame-footer">{footer}</div>}
    </div>
  )
}
