// Drives the real app through WebKit's WebDriver, twice. First with the light theme: the picker
// is drawn (the time from starting the app to it is measured) in the light ground colour. Then
// with the dark theme: the picker shows the three recent repositories with their bars and ages,
// forgets one, opens a folder that is not a repository (the folder picker answers through its
// test seam) and shows the note; the page asks whether three folders are repositories; a watch
// brings a change to the page as an event; a terminal and a sign-in end with a reload while the
// watch goes on; and SIGTERM ends the app, a terminal's shell and a job that ignores hangups.
// Usage: node drive.mjs <driver url> <tevo executable> <output folder> <work folder>
// The work folder holds: repo/ (a git folder), worktree/ (a .git file), watched/, plain/ (no
// .git), alpha/ beta/ gamma/ (the recent repositories), .config/tevo/recent.json, and opened.txt,
// where the stand-in browser records the addresses it is asked to open.
import { existsSync, readFileSync, writeFileSync } from 'node:fs'
import { connect } from 'node:net'
import { join } from 'node:path'
import { call, check, click, fail, failed, find, findAll, ground, instrument, refresh, run, seen, snapshot, start, stop, textOf, until } from './webdriver.mjs'

const [driver, binary, output, work] = process.argv.slice(2)
const watchedFolder = join(work, 'watched')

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
const typeInTerminal = (id, line) => call('term_write', { id, bytes: [...Buffer.from(line)] })
const accepts = (port) =>
  new Promise((resolve) => {
    const socket = connect(port, '127.0.0.1')
    socket.on('connect', () => (socket.destroy(), resolve(true)))
    socket.on('error', () => resolve(false))
  })

try {
  const light = await start(driver, binary, work, { theme: 'light', onboarded: true })
  console.log(`start to the picker drawn: ${light} (the first start)`)
  const lightGround = await ground()
  check(lightGround === 'rgb(246, 242, 231)', `the light theme's ground: ${lightGround}`)
  await snapshot(output, 'picker-light.png')
  await stop()

  const dark = await start(driver, binary, work, { theme: 'dark', onboarded: true })
  console.log(`start to the picker drawn: ${dark}`)
  const darkGround = await ground()
  check(darkGround === 'rgb(21, 22, 26)', `the dark theme's ground: ${darkGround}`)
  const shown = await run(`return [...document.querySelectorAll('.recent-row')].map((row) =>
    row.querySelector('.recent-name').textContent + ' ' + row.querySelectorAll('.category-bar').length + ' bars ' +
    row.querySelector('.recent-age').textContent)`)
  const expectedRows = ['alpha 5 bars 5 minutes ago', 'beta 5 bars 2 hours ago', 'gamma 5 bars 3 days ago']
  check(JSON.stringify(shown) === JSON.stringify(expectedRows), `the recent list: ${JSON.stringify(shown)}`)
  await snapshot(output, 'picker-dark.png')
  await click((await findAll('.recent-forget'))[1])
  const left = await until('beta forgotten', async () => {
    const names = await run("return [...document.querySelectorAll('.recent-name')].map((name) => name.textContent)")
    return names.length === 2 ? names : undefined
  }, 10).catch(() => [])
  check(JSON.stringify(left) === '["alpha","gamma"]', `after "×" on beta the list is ${JSON.stringify(left)}`)
  const stored = JSON.parse(readFileSync(join(work, '.config', 'tevo', 'recent.json'), 'utf8')).map((entry) => entry.name)
  check(JSON.stringify(stored) === '["alpha","gamma"]', `and the store keeps ${JSON.stringify(stored)}`)

  await click(await find('#open-repository'))
  const openedPath = await until('the workspace', async () => (await run("return document.querySelector('#workspace-path')?.textContent || null")) ?? undefined, 10).catch(() => '')
  check(openedPath === join(work, 'plain'), `the folder picker's answer opened: ${openedPath}`)
  const note = await textOf(await find('#picker-note')).catch(() => '')
  const short = `…/${work.split('/').filter(Boolean).pop()}/plain`
  check(note === `${short} is not a git repository — it will open, but nothing can be compared against a commit.`, `the note: ${note}`)
  await click(await find('#close-workspace'))
  await until('the picker again', () => find('#open-repository'), 10)

  await instrument()
  for (const [folder, expected] of [
    [join(work, 'repo'), true],
    [join(work, 'worktree'), true],
    [join(work, 'missing'), false],
  ]) {
    const answer = (await call('is_repo', { path: folder })).value
    check(answer === expected, `is_repo(${folder}) answered ${answer}, expected ${expected}`)
  }

  // The watch's event comes from the native side's own thread through the window.
  check((await call('watch_tree', { path: watchedFolder })).ok === true, 'watch_tree answered')
  writeFileSync(join(watchedFolder, 'main.rs'), 'fn main() {}\n')
  const expectedEvent = JSON.stringify([{ event: 'tree:changed', payload: { root: watchedFolder } }])
  const events = await until('the tree:changed event', async () => ((await seen()).events.length > 0 ? (await seen()).events : undefined), 10).catch(() => [])
  check(JSON.stringify(events) === expectedEvent, `a change in the watched folder sent ${JSON.stringify(events)}`)

  // A terminal and a sign-in, then a reload: both end, the watch stays.
  const opened = await call('term_open', { id: 't1', path: watchedFolder, rows: 24, cols: 80, output: { __channel: 4242 } })
  check(opened.ok === true, `term_open answered ${JSON.stringify(opened)}`)
  await typeInTerminal('t1', `echo $$ > ${join(work, 'shell-1.pid')}\n`)
  const firstShell = await pidIn(join(work, 'shell-1.pid'))
  const chunks = ((await seen()).channels[4242] ?? []).filter((m) => m.kind === 'data').length
  check(chunks > 0, `the terminal's output reached the page (${chunks} chunks)`)
  const signingIn = await call('account_start')
  check(signingIn.ok === true && signingIn.value.status === 'pending', `account_start answered ${JSON.stringify(signingIn)}`)
  const address = (await until('the browser', async () => (existsSync(join(work, 'opened.txt')) ? readFileSync(join(work, 'opened.txt'), 'utf8').trim() : undefined) || undefined, 10))
  const port = Number(new URL(address).searchParams.get('port'))
  check(await accepts(port), `the sign-in listens on ${port}`)

  await refresh()
  // The page installs its own receiver on its first call: wrap it only after that.
  await until('the picker again', async () => (await run("return performance.getEntriesByName('tevo:picker-drawn').length > 0")) || undefined)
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
  await typeInTerminal('t2', `(trap '' HUP; exec sleep 3600) & echo $! > ${join(work, 'job.pid')}; echo $$ > ${join(work, 'shell-2.pid')}\n`)
  const shell = await pidIn(join(work, 'shell-2.pid'))
  const job = await pidIn(join(work, 'job.pid'))
  const app = Number(readFileSync(`/proc/${shell}/stat`, 'utf8').split(') ')[1].split(' ')[1])
  process.kill(app, 'SIGTERM')
  for (const [name, pid] of [['the app', app], ['the shell', shell], ['the job', job]]) {
    const gone = await until(`${name} to end`, async () => (ended(pid) ? true : undefined), 10).catch(() => false)
    check(gone, `after SIGTERM to the app, ${name} (${pid}) has ended`)
  }
} catch (error) {
  fail(error)
} finally {
  await stop()
}
process.exit(failed() ? 1 : 0)
