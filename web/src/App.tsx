import { useRef, useState, type FormEvent } from 'react'
import { hasHost, invoke } from './host'

interface Answer {
  text: string
  failed: boolean
}

export default function App() {
  const [path, setPath] = useState('')
  const [answer, setAnswer] = useState<Answer | null>(null)
  // Only the latest question may answer: an earlier, slower reply must not overwrite it.
  const asked = useRef(0)

  async function check(event: FormEvent) {
    event.preventDefault()
    const question = ++asked.current
    setAnswer(null)
    let next: Answer
    try {
      next = { text: String(await invoke<boolean>('is_repo', { path })), failed: false }
    } catch (error) {
      next = { text: String(error), failed: true }
    }
    if (question === asked.current) setAnswer(next)
  }

  return (
    <main>
      <h1>tevo</h1>
      {!hasHost() && (
        <p className="note">This page runs outside the tevo app, so it cannot reach your files.</p>
      )}
      <form onSubmit={check}>
        <label htmlFor="path">Repository folder</label>
        <div className="row">
          <input
            id="path"
            type="text"
            value={path}
            onChange={(e) => setPath(e.target.value)}
            placeholder="/home/me/src/project"
            spellCheck={false}
            autoComplete="off"
          />
          <button id="check" type="submit">
            Is it a repository?
          </button>
        </div>
      </form>
      {answer && (
        <p id="answer" role="status" className={answer.failed ? 'error' : undefined}>
          {answer.text}
        </p>
      )}
    </main>
  )
}
