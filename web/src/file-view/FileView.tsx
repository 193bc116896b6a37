import { useEffect, useState } from 'react'
import { editorSettings, readFile, type FileContents, type ViewerSettings } from '../lib/files'
import type { FileFinding } from '../workspace/findings'
import { CodeViewer } from './CodeViewer'
import { languageOf, notShown, wraps } from './file-text'
import { monaco } from './monaco'
import './file-view.css'

interface FileViewProps {
  root: string
  path: string
  /** The tree's identity: a new one reads the file again. */
  version: string
  findings: readonly FileFinding[]
  line: number | null
}

type Read = { file: FileContents; settings: ViewerSettings } | { failure: string }

/** One file of the repository, read-only, with its findings marked. */
export function FileView({ root, path, version, findings, line }: FileViewProps) {
  // Kept with the path it is of: another file shows "reading…" until it is read, while the
  // same file read again after a change keeps showing until the new text comes.
  const [read, setRead] = useState<{ path: string; read: Read } | null>(null)

  useEffect(() => {
    let live = true
    Promise.all([readFile(root, path), editorSettings(root)])
      .then(([file, settings]) => live && setRead({ path, read: { file, settings } }))
      .catch((failure: unknown) => live && setRead({ path, read: { failure: String(failure) } }))
    return () => {
      live = false
    }
  }, [root, path, version])

  return (
    <section className="file-view" data-path={path}>
      <FileBody read={read?.path === path ? read.read : null} path={path} findings={findings} line={line} />
    </section>
  )
}

function FileBody({ read, path, findings, line }: { read: Read | null; path: string; findings: readonly FileFinding[]; line: number | null }) {
  if (read === null) return <p className="file-message">reading…</p>
  if ('failure' in read)
    return (
      <p className="file-message file-failure" role="alert">
        {read.failure}
      </p>
    )
  const { file, settings } = read
  const reason = notShown(file)
  if (reason !== null || file.text === null) return <p className="file-message">{reason}</p>
  const language = languageOf(path.split('/').at(-1) ?? path, monaco.languages.getLanguages())
  return (
    <CodeViewer
      text={file.text}
      language={language}
      wrap={wraps(settings, language)}
      tabSize={settings.tab_size}
      findings={findings}
      line={line}
    />
  )
}
