import { renderToStaticMarkup } from 'react-dom/server'
import { describe, expect, it } from 'vitest'
import { Workspace } from './Workspace'

describe('Workspace', () => {
  it.each([
    [null, false],
    ['…/src/notes is not a git repository', true],
  ])('shows the open path, the way back, and the note %s', (note, noted) => {
    const html = renderToStaticMarkup(<Workspace path="/home/ada/src/notes" note={note} onClose={() => {}} />)
    expect(html).toContain('id="workspace"')
    expect(html).toContain('id="workspace-path" class="workspace-path" title="/home/ada/src/notes">/home/ada/src/notes<')
    expect(html).toContain('id="close-workspace"')
    expect(html.includes('id="picker-note"')).toBe(noted)
  })

  it('waits for the tree before anything is listed', () => {
    const html = renderToStaticMarkup(<Workspace path="/src/a" note={null} onClose={() => {}} />)
    expect(html).toContain('id="tree"')
    expect(html).toContain('waiting for the tree…')
    expect(html).toContain('no agents configured')
  })
})
