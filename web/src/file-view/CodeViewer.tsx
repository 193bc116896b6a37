import { useEffect, useRef } from 'react'
import { onThemeChange } from '../lib/theme'
import type { FileFinding } from '../workspace/findings'
import { monaco, viewerTheme } from './monaco'

interface CodeViewerProps {
  text: string
  language: string
  wrap: boolean
  /** 0 leaves the editor's own width. */
  tabSize: number
  findings: readonly FileFinding[]
  /** The line to bring to the middle, if any. */
  line: number | null
}

/** Read-only text with its findings as warnings on their lines. */
export function CodeViewer({ text, language, wrap, tabSize, findings, line }: CodeViewerProps) {
  const host = useRef<HTMLDivElement>(null)
  const editor = useRef<monaco.editor.IStandaloneCodeEditor | null>(null)

  useEffect(() => {
    const created = monaco.editor.create(host.current!, {
      readOnly: true,
      domReadOnly: true,
      minimap: { enabled: false },
      renderLineHighlight: 'none',
      // A read-only editor hides its markers unless told otherwise.
      renderValidationDecorations: 'on',
      padding: { top: 10, bottom: 10 },
      fontFamily: getComputedStyle(document.documentElement).getPropertyValue('--mono').trim() || 'monospace',
      fontSize: 12.5,
      lineHeight: 19,
      automaticLayout: true,
      scrollBeyondLastLine: false,
      theme: viewerTheme(),
    })
    editor.current = created
    return () => {
      created.getModel()?.dispose()
      created.dispose()
      editor.current = null
    }
  }, [])

  // The page's theme can change while a file is open: the viewer follows it.
  useEffect(() => onThemeChange(() => monaco.editor.setTheme(viewerTheme())), [])

  // The text: a new model. The same file read again after a change keeps the reader's place.
  useEffect(() => {
    const view = editor.current!
    const old = view.getModel()
    const place = old ? view.saveViewState() : null
    const model = monaco.editor.createModel(text, language)
    if (tabSize > 0) model.updateOptions({ tabSize })
    view.setModel(model)
    old?.dispose()
    if (place) view.restoreViewState(place)
  }, [text, language, tabSize])

  useEffect(() => {
    editor.current!.updateOptions({ wordWrap: wrap ? 'on' : 'off' })
  }, [wrap])

  // A new score gives new findings: only the marks change, never the place.
  useEffect(() => {
    const model = editor.current!.getModel()
    if (!model) return
    monaco.editor.setModelMarkers(
      model,
      'tevo',
      findings
        .filter((finding) => finding.line >= 1 && finding.line <= model.getLineCount())
        .map((finding) => ({
          severity: monaco.MarkerSeverity.Warning,
          message: finding.what,
          source: 'tevo',
          code: finding.rule,
          startLineNumber: finding.line,
          endLineNumber: finding.line,
          startColumn: finding.col ? finding.col[0] + 1 : 1,
          endColumn: finding.col ? finding.col[1] + 1 : model.getLineMaxColumn(finding.line),
        })),
    )
  }, [findings, text, language, tabSize])

  // Asked for a line (a finding opened): it comes to the middle with the cursor on it.
  useEffect(() => {
    if (line === null || line < 1) return
    const view = editor.current!
    view.revealLineInCenter(line)
    view.setPosition({ lineNumber: line, column: 1 })
  }, [line])

  return <div className="code-viewer" ref={host} />
}
