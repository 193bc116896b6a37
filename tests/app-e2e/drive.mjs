// Drives the real app through WebKit's WebDriver: asks the page whether three folders are
// repositories and checks what the native side answers, watches a folder and checks that a
// change in it reaches the page as an event, then opens a terminal, starts a job that ignores
// hangups, asks the app to end with SIGTERM and checks that the shell and the job are gone. Usage:
//   node drive.mjs <driver url> <tevo executable> <screenshot file> <git folder> <worktree folder> <missing folder> <watched folder>
import { existsSync, readFileSync, writeFileSync } from 'node:fs'
import { join } from 'node:path'

const [driver, binary, screenshot, gitFolder, worktreeFolder, missingFolder, watchedFolder] = process.argv.slice(2)

async function send(method, path, body) {
  const response = await fetch(driver + path, {
    method,
    headers: { 'Content-Type': 'application/json' },
    body: body === undefined ? undefined : JSON.stringify(body),
  })
  const reply = await response.json()
  if (!response.ok) throw new Error(`${method} ${path}: ${JSON.stringify(reply.value)}`)
  return reply.value
}

async function until(what, probe, seconds = 20) {
  const end = Date.now() + seconds * 1000
  for (;;) {
    const value = await probe().catch(() => undefined)
    if (value !== undefined) return value
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`)
    await new Promise((resolve) => setTimeout(resolve, 100))
  }
}

const element = 'element-6066-11e4-a52e-4f735466cecf'
const session = await send('POST', '/session', {
  capabilities: { alwaysMatch: { 'webkitgtk:browserOptions': { binary, args: ['--automation'] } } },
})
const base = `/session/${session.sessionId}`
const find = async (css) => (await send('POST', `${base}/element`, { using: 'css selector', value: css }))[element]

let failures = 0
try {
  await until('the page', async () => ((await send('GET', `${base}/url`)).startsWith('tevo://app/') ? true : undefined))
  const field = await until('the path field', () => find('#path'))
  const button = await find('#check')
  for (const [folder, expected] of [
    [gitFolder, 'true'],
    [worktreeFolder, 'true'],
    [missingFolder, 'false'],
  ]) {
    await send('POST', `${base}/element/${field}/clear`, {})
    await send('POST', `${base}/element/${field}/value`, { text: folder })
    await send('POST', `${base}/element/${button}/click`, {})
    const answer = await until('the answer', async () => send('GET', `${base}/element/${await find('#answer')}/text`))
    const verdict = answer === expected ? 'ok' : 'FAILED'
    if (answer !== expected) failures++
    console.log(`${verdict}: is_repo(${folder}) answered ${answer}, expected ${expected}`)
  }

  // The page's receiver is wrapped to keep the events it is given; the watch's event comes
  // from the native side's own thread through the window.
  await send('POST', `${base}/execute/sync`, {
    script: `const bridge = window.__tevo, original = bridge.receive
      window.__events = []
      bridge.receive = (raw) => {
        const message = typeof raw === 'string' ? JSON.parse(raw) : raw
        if (message && message.event) window.__events.push(message)
        if (message && message.id === 900001) window.__watching = message
        if (original) original(raw)
      }
      bridge.send(JSON.stringify({ id: 900001, cmd: 'watch_tree', args: { path: arguments[0] } }))`,
    args: [watchedFolder],
  })
  const started = await until('the watch', async () => {
    const reply = await send('POST', `${base}/execute/sync`, { script: 'return window.__watching', args: [] })
    return reply ?? undefined
  }, 10)
  if (started.ok !== true) throw new Error(`watch_tree answered ${JSON.stringify(started)}`)
  writeFileSync(join(watchedFolder, 'main.rs'), 'fn main() {}\n')
  const events = await until('the tree:changed event', async () => {
    const seen = await send('POST', `${base}/execute/sync`, { script: 'return window.__events', args: [] })
    return seen.length > 0 ? seen : undefined
  }, 10).catch(() => [])
  const expected = JSON.stringify([{ event: 'tree:changed', payload: { root: watchedFolder } }])
  const watched = JSON.stringify(events) === expected
  if (!watched) failures++
  console.log(`${watched ? 'ok' : 'FAILED'}: a change in the watched folder sent ${JSON.stringify(events)}, expected ${expected}`)
  writeFileSync(screenshot, Buffer.from(await send('GET', `${base}/screenshot`), 'base64'))
  console.log(`screenshot: ${screenshot}`)

  // A terminal through the real window, its output on a channel of the page's.
  const shellFile = join(watchedFolder, '..', 'shell.pid')
  const jobFile = join(watchedFolder, '..', 'job.pid')
  await send('POST', `${base}/execute/sync`, {
    script: `const bridge = window.__tevo, previous = bridge.receive
      window.__terminal = []
      bridge.receive = (raw) => {
        const message = typeof raw === 'string' ? JSON.parse(raw) : raw
        if (message && message.channel === 4242) window.__terminal.push(message.message)
        if (message && message.id === 900002) window.__opened = message
        previous(raw)
      }
      bridge.send(JSON.stringify({ id: 900002, cmd: 'term_open',
        args: { id: 't1', path: arguments[0], rows: 24, cols: 80, output: { __channel: 4242 } } }))`,
    args: [watchedFolder],
  })
  const opened = await until('the terminal', async () =>
    (await send('POST', `${base}/execute/sync`, { script: 'return window.__opened', args: [] })) ?? undefined, 10)
  if (opened.ok !== true) throw new Error(`term_open answered ${JSON.stringify(opened)}`)
  const line = `(trap '' HUP; exec sleep 3600) & echo $! > ${jobFile}; echo $$ > ${shellFile}\n`
  await send('POST', `${base}/execute/sync`, {
    script: `window.__tevo.send(JSON.stringify({ id: 900003, cmd: 'term_write', args: { id: 't1', bytes: arguments[0] } }))`,
    args: [[...Buffer.from(line)]],
  })
  const pidIn = async (file) => until(file, async () => {
    const text = existsSync(file) ? readFileSync(file, 'utf8').trim() : ''
    return text === '' ? undefined : Number(text)
  }, 10)
  const shell = await pidIn(shellFile)
  const job = await pidIn(jobFile)
  const seen = await send('POST', `${base}/execute/sync`, { script: 'return window.__terminal', args: [] })
  const output = seen.filter((m) => m.kind === 'data').length
  console.log(`${output > 0 ? 'ok' : 'FAILED'}: the terminal's output reached the page (${output} chunks)`)
  if (output === 0) failures++

  // Asked to end, the app ends its terminals first: the shell and a job that ignores hangups.
  const app = Number(readFileSync(`/proc/${shell}/stat`, 'utf8').split(') ')[1].split(' ')[1])
  process.kill(app, 'SIGTERM')
  const ended = (pid) => {
    try {
      return readFileSync(`/proc/${pid}/stat`, 'utf8').split(') ')[1][0] === 'Z'
    } catch {
      return true
    }
  }
  for (const [name, pid] of [['the app', app], ['the shell', shell], ['the job', job]]) {
    const gone = await until(`${name} to end`, async () => (ended(pid) ? true : undefined), 10).catch(() => false)
    if (!gone) failures++
    console.log(`${gone ? 'ok' : 'FAILED'}: after SIGTERM to the app, ${name} (${pid}) has ended`)
  }
} finally {
  await send('DELETE', base).catch(() => {})
}
process.exit(failures === 0 ? 0 : 1)
