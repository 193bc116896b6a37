// The code viewer's one set-up: the editor with the tokenisers of its basic languages, the
// hover that shows a marker's message, find, and its one web worker, bundled with the page so
// it loads from the app's own pages.
import * as monaco from 'monaco-editor/editor/editor.api'
import 'monaco-editor/basic-languages/monaco.contribution'
import 'monaco-editor/editor/contrib/hover/browser/hoverContribution'
import 'monaco-editor/features/find/register'
import EditorWorker from 'monaco-editor/editor/editor.worker?worker'

self.MonacoEnvironment = { getWorker: () => new EditorWorker() }

export { monaco }

const css = (name: string) => getComputedStyle(document.documentElement).getPropertyValue(name).trim()
// Colours the editor takes as "#rrggbb" or "#rrggbbaa".
const hex = (name: string) => css(name).replace(/^#([0-9a-f])([0-9a-f])([0-9a-f])$/i, '#$1$1$2$2$3$3')

/**
 * Defines the viewer's theme from the page's colour variables as they are now, and names
 * it: one for the light ground, one for the dark.
 */
export function viewerTheme(): string {
  const dark = css('color-scheme') === 'dark'
  const name = dark ? 'tevo-dark' : 'tevo-light'
  const token = (variable: string) => hex(variable).slice(1)
  monaco.editor.defineTheme(name, {
    base: dark ? 'vs-dark' : 'vs',
    inherit: true,
    rules: [
      { token: 'comment', foreground: token('--code-comment'), fontStyle: 'italic' },
      { token: 'keyword', foreground: token('--code-keyword') },
      { token: 'string', foreground: token('--code-string') },
      { token: 'number', foreground: token('--code-number') },
      { token: 'type', foreground: token('--code-type') },
      { token: 'type.identifier', foreground: token('--code-type') },
      { token: 'function', foreground: token('--code-function') },
    ],
    colors: {
      'editor.background': hex('--panel'),
      'editor.foreground': hex('--ink'),
      'editorLineNumber.foreground': hex('--ink-faint'),
      'editorLineNumber.activeForeground': hex('--ink-soft'),
      'editorWarning.foreground': hex('--yellow'),
      'editor.selectionBackground': `${hex('--yellow')}55`,
      'editorWidget.background': hex('--panel'),
      'editorWidget.border': hex('--rule'),
      'editorHoverWidget.background': hex('--panel'),
      'editorHoverWidget.border': hex('--rule'),
      'scrollbarSlider.background': `${hex('--ink-faint')}33`,
    },
  })
  return name
}
