import { renderToStaticMarkup } from 'react-dom/server'
import { afterEach, describe, expect, it, vi } from 'vitest'
import { fakeHost } from '../testing/fakes'
import { BROWSER_NOTE } from './opening'
import { Picker } from './Picker'

afterEach(() => vi.unstubAllGlobals())

const draw = () => renderToStaticMarkup(<Picker mcp={[]} onOpen={() => {}} />)

describe('Picker', () => {
  it('in a browser, disables the button and says why', () => {
    const html = draw()
    expect(html).toMatch(/<button id="open-repository" class="primary-button" disabled="">Open Repository<\/button>/)
    expect(html).toContain(BROWSER_NOTE)
  })

  it('in the app, offers the button without the note', () => {
    fakeHost({})
    const html = draw()
    expect(html).toContain('<button id="open-repository" class="primary-button">Open Repository</button>')
    expect(html).not.toContain(BROWSER_NOTE)
  })

  it('draws no list before the recent projects are read, and has the footer', () => {
    const html = draw()
    expect(html).not.toContain('recent-row')
    expect(html).toContain('id="agents-footer"')
  })
})
