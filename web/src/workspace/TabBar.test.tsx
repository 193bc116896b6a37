import { renderToStaticMarkup } from 'react-dom/server'
import { expect, it } from 'vitest'
import { TabBar } from './TabBar'

it('shows each open file by its base name, the active one and those with findings marked', () => {
  const html = renderToStaticMarkup(
    <TabBar
      tabs={{ paths: ['src/a.rs', 'src/net/b.rs'], active: 'src/net/b.rs' }}
      found={new Map([['src/a.rs', 2]])}
      onPick={() => {}}
      onClose={() => {}}
      onMove={() => {}}
      onDropFile={() => {}}
    />,
  )
  expect(html).toContain('class="tab has-findings" data-path="src/a.rs"')
  expect(html).toContain('class="tab active" data-path="src/net/b.rs"')
  expect(html).toContain('<span class="tab-name">b.rs</span>')
  expect(html).toContain('aria-label="Close b.rs"')
})
