// A real MCP client, the official TypeScript SDK, against `tevo mcp --http`: it connects,
// lists the tools, calls score and explain on a fixture repository, and counts the GETs it
// sends while idle (an answer other than 405 makes it reconnect every second).
// Usage: node client.test.mjs <tevo executable> <fixture repository>
import { spawn } from 'node:child_process'
import assert from 'node:assert/strict'
import { Client } from '@modelcontextprotocol/sdk/client/index.js'
import { StreamableHTTPClientTransport } from '@modelcontextprotocol/sdk/client/streamableHttp.js'

const [tevo, fixture] = process.argv.slice(2)
const url = new URL('http://127.0.0.1:8394/mcp')

const server = spawn(tevo, ['mcp', '--http'], { stdio: ['ignore', 'inherit', 'pipe'] })
let serverErr = ''
server.stderr.on('data', (chunk) => (serverErr += chunk))
const stop = () => server.kill('SIGTERM')
process.on('exit', stop)
setTimeout(() => {
  console.error('mcp client test: timed out')
  process.exit(1)
}, 60_000).unref()

// Wait until the endpoint answers (or the server gave up).
for (let tries = 0; ; tries++) {
  if (server.exitCode !== null) throw new Error(`tevo mcp --http ended: ${serverErr}`)
  const ok = await fetch(url, { method: 'POST', body: '' }).then((r) => r.status === 202, () => false)
  if (ok) break
  if (tries > 100) throw new Error('the endpoint never answered')
  await new Promise((resolve) => setTimeout(resolve, 100))
}

// A second tevo cannot take the port: it says why and stops, and the first keeps serving.
const second = spawn(tevo, ['mcp', '--http'], { stdio: ['ignore', 'ignore', 'pipe'] })
let secondErr = ''
second.stderr.on('data', (chunk) => (secondErr += chunk))
const secondExit = await new Promise((resolve) => second.on('exit', resolve))
assert.equal(secondExit, 2)
assert.equal(
  secondErr,
  'could not listen on 127.0.0.1:8394: Address already in use. Another tevo may already be running.\n',
)

const requests = []
const counting = (input, init) => {
  requests.push(init?.method ?? 'GET')
  return fetch(input, init)
}
const client = new Client({ name: 'tevo-test', version: '1.0.0' })
await client.connect(new StreamableHTTPClientTransport(url, { fetch: counting }))

const { tools } = await client.listTools()
assert.deepEqual(
  tools.map((tool) => tool.name),
  ['score', 'findings', 'rules', 'propose_rule', 'explain'],
)

const score = await client.callTool({ name: 'score', arguments: { path: fixture } })
assert.equal(score.isError, undefined, score.content?.[0]?.text)
const scored = JSON.parse(score.content[0].text)
assert.deepEqual(Object.keys(scored.scores).sort(), ['containment', 'legibility', 'modularity', 'quality', 'security'])
assert.equal(scored.scan.tevo, '0.1.22')

const explain = await client.callTool({ name: 'explain', arguments: { path: fixture, rule: 'unbounded-send-sync' } })
const explained = JSON.parse(explain.content[0].text)
assert.equal(explained.name, 'unbounded-send-sync')
assert.equal(explained.category, 'security')

// Idle for a few seconds: the client asks for its event stream once and, told 405, never again.
await new Promise((resolve) => setTimeout(resolve, 3000))
const gets = requests.filter((method) => method === 'GET').length
assert.equal(gets, 1, `the client sent ${gets} GETs`)

await client.close()
console.log(`ok: ${tools.length} tools, scores ${JSON.stringify(scored.scores)}, ${gets} GET`)
process.exit(0)
