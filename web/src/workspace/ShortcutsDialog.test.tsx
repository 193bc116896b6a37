import { renderToStaticMarkup } from 'react-dom/server'
import { expect, it } from 'vitest'
import { ShortcutsDialog } from './ShortcutsDialog'

it.each([
  [false, ['Ctrl+J', 'Ctrl+Shift+/']],
  [true, ['⌘J', '⌘⇧/']],
])('lists every shortcut with its keys (Apple: %s)', (apple, keys) => {
  const html = renderToStaticMarkup(<ShortcutsDialog apple={apple} onClose={() => {}} />)
  expect(html).toContain('id="shortcuts-dialog"')
  expect(html).toContain(`<dt>Toggle terminal</dt><dd><kbd>${keys[0]}</kbd>`)
  expect(html).toContain(`<dt>Keyboard shortcuts</dt><dd><kbd>${keys[1]}</kbd>`)
  expect(html).toContain('When the terminal has focus, other shortcuts go to your shell.')
})
