// Drives the real app through WebKit's WebDriver. It asks the page whether three folders are
// repositories; watches a folder and checks a change reaches the page as an event; opens a
// terminal and starts a sign-in, reloads the page and checks that both ended while the watch
// goes on; then opens a terminal again, starts a job that ignores hangups, asks the app to end
// with SIGTERM and checks that the shell and the job are gone. Usage:
//   node drive.mjs <driver url> <tevo executable> <screenshot file> <work folder>
// The work folder holds: repo/ (a git folder), worktree/ (a .git file), watched/, and
// opened.txt, where the stand-in browser records the addresses it is asked to open.
import { existsSync, readFileSync, writeFileSync } from 'node:fs'
import { connect } from 'node:net'
import { join } from 'node:path'

const [driver, binary, screenshot, work] = process.argv.slice(2)
const watchedFolder = join(work, 'watched')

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
const run = (script, args = []) => send('POST', `${base}/execute/sync`, { script, args })

// The page's receiver, wrapped to keep what it is given: replies by id, events, channel
// messages. Done again after each load.
const instrument = () =>
  run(`const bridge = window.__tevo, original = bridge.receive
    window.__seen = { replies: {}, events: [], channels: {} }
    bridge.receive = (raw) => {
      const message = typeof raw === 'string' ? JSON.parse(raw) : raw
      if (message && typeof message.id === 'number') window.__seen.replies[message.id] = message
      if (message && message.event) window.__seen.events.push(message)
      if (message && typeof message.channel === 'number') (window.__seen.channels[message.channel] ??= []).push(message.message)
      if (original) original(raw)
    }`)
let nextId = 900000
// One command through the bridge; its reply.
async function call(cmd, args = {}) {
  const id = ++nextId
  await run(`window.__tevo.send(JSON.stringify({ id: ${id}, cmd: arguments[0], args: arguments[1] }))`, [cmd, args])
  return until(`the reply to ${cmd}`, async () => (await run(`return window.__seen.replies[${id}]`)) ?? undefined, 15)
}
const seen = () => run('return window.__seen')
let failures = 0
function check(ok, text) {
  if (!ok) failures++
  console.log(`${ok ? 'ok' : 'FAILED'}: ${text}`)
}
const ended = (pid) => {
  try {
    return readFileSync(`/proc/${pid}/stat`, 'utf8').split(') ')[1][0] === 'Z'
  } catch {
    return true
  }
}
const pidIn = (file) =>
  until(file, async () => {
    const text = existsSync(file) ? readFileSync(file, 'utf8').trim() : ''
    return text === '' ? undefined : Number(text)
  }, 10)
const typeInto = (id, line) => call('term_write', { id, bytes: [...Buffer.from(line)] })
const accepts = (port) =>
  new Promise((resolve) => {
    const socket = connect(port, '127.0.0.1')
    socket.on('connect', () => (socket.destroy(), resolve(true)))
    socket.on('error', () => resolve(false))
  })

try {
  await until('the page', async () => ((await send('GET', `${base}/url`)).startsWith('tevo://app/') ? true : undefined))
  const field = await until('the path field', () => find('#path'))
  const button = await find('#check')
  for (const [folder, expected] of [
    [join(work, 'repo'), 'true'],
    [join(work, 'worktree'), 'true'],
    [join(work, 'missing'), 'false'],
  ]) {
    await send('POST', `${base}/element/${field}/clear`, {})
    await send('POST', `${base}/element/${field}/value`, { text: folder })
    await send('POST', `${base}/element/${button}/click`, {})
    const answer = await until('the answer', async () => send('GET', `${base}/element/${await find('#answer')}/text`))
    check(answer === expected, `is_repo(${folder}) answered ${answer}, expected ${expected}`)
  }

  // The watch's event comes from the native side's own thread through the window.
  await instrument()
  check((await call('watch_tree', { path: watchedFolder })).ok === true, 'watch_tree answered')
  writeFileSync(join(watchedFolder, 'main.rs'), 'fn main() {}\n')
  const expectedEvent = JSON.stringify([{ event: 'tree:changed', payload: { root: watchedFolder } }])
  const events = await until('the tree:changed event', async () => ((await seen()).events.length > 0 ? (await seen()).events : undefined), 10).catch(() => [])
  check(JSON.stringify(events) === expectedEvent, `a change in the watched folder sent ${JSON.stringify(events)}`)
  writeFileSync(screenshot, Buffer.from(await send('GET', `${base}/screenshot`), 'base64'))
  console.log(`screenshot: ${screenshot}`)

  // A terminal and a sign-in, then a reload: both end, the watch stays.
  const opened = await call('term_open', { id: 't1', path: watchedFolder, rows: 24, cols: 80, output: { __channel: 4242 } })
  check(opened.ok === true, `term_open answered ${JSON.stringify(opened)}`)
  await typeInto('t1', `echo $$ > ${join(work, 'shell-1.pid')}\n`)
  const firstShell = await pidIn(join(work, 'shell-1.pid'))
  const chunks = ((await seen()).channels[4242] ?? []).filter((m) => m.kind === 'data').length
  check(chunks > 0, `the terminal's output reached the page (${chunks} chunks)`)
  const signingIn = await call('account_start')
  check(signingIn.ok === true && signingIn.value.status === 'pending', `account_start answered ${JSON.stringify(signingIn)}`)
  const address = (await until('the browser', async () => (existsSync(join(work, 'opened.txt')) ? readFileSync(join(work, 'opened.txt'), 'utf8').trim() : undefined) || undefined, 10))
  const port = Number(new URL(address).searchParams.get('port'))
  check(await accepts(port), `the sign-in listens on ${port}`)

  await send('POST', `${base}/refresh`, {})
  await until('the page again', async () => ((await send('GET', `${base}/url`)).startsWith('tevo://app/') ? true : undefined))
  await instrument()
  check(await until('the shell to end', async () => (ended(firstShell) ? true : undefined), 10).catch(() => false), 'a reload ended the terminal')
  check(!(await accepts(port)), 'a reload ended the sign-in: its port no longer answers')
  const after = await call('account_poll')
  check(after.value.status === 'signed_out', `the account after the reload: ${after.value.status}`)
  writeFileSync(join(watchedFolder, 'lib.rs'), 'pub fn f() {}\n')
  const still = await until('the watch after the reload', async () => ((await seen()).events.length > 0 ? (await seen()).events : undefined), 10).catch(() => [])
  check(JSON.stringify(still) === expectedEvent, `the watch goes on after the reload: ${JSON.stringify(still)}`)

  // Asked to end, the app ends its terminals first: the shell and a job that ignores hangups.
  check((await call('term_open', { id: 't2', path: watchedFolder, rows: 24, cols: 80, output: { __channel: 7 } })).ok === true, 'a second terminal opens')
  await typeInto('t2', `(trap '' HUP; exec sleep 3600) & echo $! > ${join(work, 'job.pid')}; echo $$ > ${join(work, 'shell-2.pid')}\n`)
  const shell = await pidIn(join(work, 'shell-2.pid'))
  const job = await pidIn(join(work, 'job.pid'))
  const app = Number(readFileSync(`/proc/${shell}/stat`, 'utf8').split(') ')[1].split(' ')[1])
  process.kill(app, 'SIGTERM')
  for (const [name, pid] of [['the app', app], ['the shell', shell], ['the job', job]]) {
    const gone = await until(`${name} to end`, async () => (ended(pid) ? true : undefined), 10).catch(() => false)
    check(gone, `after SIGTERM to the app, ${name} (${pid}) has ended`)
  }
} catch (error) {
  failures++
  console.log(`FAILED: ${error.message}`)
} finally {
  await send('DELETE', base).catch(() => {})
}
process.exit(failures === 0 ? 0 : 1)
