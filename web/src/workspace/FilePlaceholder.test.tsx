import { renderToStaticMarkup } from 'react-dom/server'
import { expect, it } from 'vitest'
import { FilePlaceholder } from './FilePlaceholder'

it.each([
  [12, 'src/main.rs:12', 1],
  [null, 'src/main.rs', 0],
])('at line %s names %s and marks %i finding', (line, heading, marked) => {
  const findings = [
    { file: 'src/main.rs', line: 3, what: 'unwrap on an Option' },
    { file: 'src/main.rs', line: 12, what: 'unwrap on a Result' },
  ]
  const html = renderToStaticMarkup(<FilePlaceholder path="src/main.rs" line={line} findings={findings} />)
  expect(html).toContain(`data-path="src/main.rs"`)
  expect(html).toContain(`>${heading}</p>`)
  expect(html).toContain('unwrap on an Option')
  expect(html.match(/class="revealed"/g) ?? []).toHaveLength(marked)
})
