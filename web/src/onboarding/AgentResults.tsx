import type { Configured } from '../lib/mcp'

/** One line per registration, "✓ <command> <said>" or "✗ <command> <said>", with the command line that ran under it. */
export function AgentResults({ results }: { results: readonly Configured[] }) {
  return (
    <ul className="agent-results" aria-live="polite">
      {results.map((result, index) => (
        <li key={index} className={`agent-result ${result.ok ? 'agent-ok' : 'agent-failed'}`} data-result={result.command}>
          <span className="agent-mark">{result.ok ? '✓' : '✗'}</span>{' '}
          {/* A failure of the call itself names no command. */}
          {result.command !== '' && <span className="agent-command">{result.command} </span>}
          <span className="agent-said">{result.said}</span>
          {result.ran !== '' && <code className="agent-ran">{result.ran}</code>}
        </li>
      ))}
    </ul>
  )
}
