import { useState } from 'react'
import { CategoryBars } from '../frame/CategoryBars'
import type { RecentProject } from '../lib/projects'
import { relativeAge } from '../lib/relative-age'
import { shortPath } from '../lib/short-path'

interface RecentListProps {
  projects: RecentProject[]
  onOpen: (path: string) => void
  onForget: (path: string) => void
}

/** The recently opened projects, one row each, newest first as received. */
export function RecentList({ projects, onOpen, onForget }: RecentListProps) {
  // One clock for the whole list, read when it is drawn.
  const [now] = useState(() => Date.now() / 1000)
  return (
    <section className="recent">
      <h2 className="recent-heading">recent</h2>
      <ul className="recent-list">
        {projects.map((project) => (
          <li key={project.path} className="recent-row">
            <button className="recent-open" onClick={() => onOpen(project.path)}>
              <span className="recent-where">
                <span className="recent-name">{project.name}</span>
                <span className="recent-path" title={project.path}>
                  {shortPath(project.path)}
                </span>
              </span>
              <CategoryBars scores={project.scores ?? {}} />
              <span className="recent-age">{relativeAge(project.at, now)}</span>
            </button>
            <button
              className="recent-forget plain-button"
              aria-label={`Forget ${project.name}`}
              onClick={() => onForget(project.path)}
            >
              ×
            </button>
          </li>
        ))}
      </ul>
    </section>
  )
}
