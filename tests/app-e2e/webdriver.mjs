// The pieces every end-to-end script drives the real app with, through WebKit's WebDriver:
// starting it, finding and clicking elements, running script in the page, screenshots, the
// bridge's replies and events, and a tally of checks.
import { mkdirSync, writeFileSync } from 'node:fs'
import { join } from 'node:path'

const element = 'element-6066-11e4-a52e-4f735466cecf'
let driver = ''
let base = ''
let failures = 0

export async function send(method, path, body) {
  const response = await fetch(driver + path, {
    method,
    headers: { 'Content-Type': 'application/json' },
    body: body === undefined ? undefined : JSON.stringify(body),
  })
  const reply = await response.json()
  if (!response.ok) throw new Error(`${method} ${path}: ${JSON.stringify(reply.value)}`)
  return reply.value
}

/** Asks `probe` every 100 ms until it gives something other than undefined. */
export async function until(what, probe, seconds = 20) {
  const end = Date.now() + seconds * 1000
  for (;;) {
    const value = await probe().catch(() => undefined)
    if (value !== undefined) return value
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`)
    await new Promise((resolve) => setTimeout(resolve, 100))
  }
}

export const run = (script, args = []) => send('POST', `${base}/execute/sync`, { script, args })
/** Runs script that ends by calling its last argument with the result, given up to a minute. */
export async function runAsync(script, args = []) {
  await send('POST', `${base}/timeouts`, { script: 60000 })
  return send('POST', `${base}/execute/async`, { script, args })
}
export const find = async (css) => (await send('POST', `${base}/element`, { using: 'css selector', value: css }))[element]
export const findAll = async (css) => (await send('POST', `${base}/elements`, { using: 'css selector', value: css })).map((found) => found[element])
export const textOf = async (found) => send('GET', `${base}/element/${found}/text`)
export const click = async (found) => send('POST', `${base}/element/${found}/click`, {})
/** Types `text` into an element as keys (\uE007 is Enter). */
export const sendKeys = (found, text) => send('POST', `${base}/element/${found}/value`, { text })
/** Empties a field and types `text` into it. */
export async function typeInto(found, text) {
  await send('POST', `${base}/element/${found}/clear`, {})
  await sendKeys(found, text)
}
/** Sets the window's outer size. */
export const resizeWindow = (width, height) => send('POST', `${base}/window/rect`, { width, height })
export const refresh = () => send('POST', `${base}/refresh`, {})
/** Presses keys as a person would: each of `held` down, `key` pressed, then all released. */
export async function press(held, key) {
  const down = [...held, key].map((value) => ({ type: 'keyDown', value }))
  const up = [key, ...held].map((value) => ({ type: 'keyUp', value }))
  await send('POST', `${base}/actions`, { actions: [{ type: 'key', id: 'keyboard', actions: [...down, ...up] }] })
  await send('DELETE', `${base}/actions`)
}
/** The page's ground colour. */
export const ground = () => run('return getComputedStyle(document.body).backgroundColor')
/** The start time of the newest mark of that name on the page's timeline, in ms, or undefined. */
export const markAt = async (name) =>
  (await run('return performance.getEntriesByName(arguments[0]).at(-1)?.startTime ?? null', [name])) ?? undefined

export async function snapshot(output, name) {
  const file = join(output, name)
  writeFileSync(file, Buffer.from(await send('GET', `${base}/screenshot`), 'base64'))
  console.log(`screenshot: ${file}`)
}

/**
 * Starts the app through the driver at `url` with `settings` stored in the home `work` (none
 * stored when null, as on a first start), and with `args` after --automation. Unless told not
 * to, waits for the picker and gives how long that took, counted from asking WebDriver for the
 * session (which starts the app), and the part of it from the page's own start.
 */
export async function start(url, binary, work, settings, { args = [], picker = true } = {}) {
  driver = url
  mkdirSync(join(work, '.config', 'tevo'), { recursive: true })
  if (settings !== null) writeFileSync(join(work, '.config', 'tevo', 'settings.json'), JSON.stringify(settings))
  const requested = Date.now()
  const session = await send('POST', '/session', {
    capabilities: { alwaysMatch: { 'webkitgtk:browserOptions': { binary, args: ['--automation', ...args] } } },
  })
  base = `/session/${session.sessionId}`
  if (!picker) return ''
  const [origin, drawn] = await until('the picker', async () => (await run(
    "return performance.getEntriesByName('tevo:picker-drawn').map((mark) => [performance.timeOrigin, mark.startTime])[0] ?? null")) ?? undefined)
  return `${Math.round(origin + drawn - requested)} ms, of which the page ${Math.round(drawn)} ms`
}

/** Stores `path` as the one recent repository under the home `work`, opened just now. */
export function rememberRepository(work, path, name) {
  mkdirSync(join(work, '.config', 'tevo'), { recursive: true })
  writeFileSync(join(work, '.config', 'tevo', 'recent.json'), JSON.stringify([{ path, at: Math.floor(Date.now() / 1000), name }]))
}

/** Ends the app of the current session. */
export const stop = () => send('DELETE', base).catch(() => {})

/**
 * Wraps the page's receiver to keep what it is given: replies by id, events, channel
 * messages. Done again after each load.
 */
export const instrument = () =>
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
/** One command through the bridge; its reply. */
export async function call(cmd, args = {}) {
  const id = ++nextId
  await run(`window.__tevo.send(JSON.stringify({ id: ${id}, cmd: arguments[0], args: arguments[1] }))`, [cmd, args])
  return until(`the reply to ${cmd}`, async () => (await run(`return window.__seen.replies[${id}]`)) ?? undefined, 15)
}
export const seen = () => run('return window.__seen')

export function check(ok, text) {
  if (!ok) failures++
  console.log(`${ok ? 'ok' : 'FAILED'}: ${text}`)
}
export function fail(error) {
  failures++
  console.log(`FAILED: ${error.message}`)
}
export const failed = () => failures > 0
