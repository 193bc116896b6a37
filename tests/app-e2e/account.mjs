// Drives the account dialog against the stand-in account service, which the driven app is
// pointed at (and told to trust) on its command line: signed out, a sign-in finished by the
// stand-in browser, the granted repository listed, the session kept in the test's keyring
// across a restart, then signed out.
// Usage: node account.mjs <driver url> <tevo executable> <output folder> <work folder> <account server>
import { spawn } from 'node:child_process'
import { rmSync, writeFileSync } from 'node:fs'
import { join } from 'node:path'
import { createInterface } from 'node:readline'
import { check, click, fail, failed, find, run, snapshot, start, stop, until } from './webdriver.mjs'

const [driver, binary, output, work, server] = process.argv.slice(2)
const certificate = join(work, 'account-service.pem')
// The stand-in serves until its standard input closes.
const service = spawn(server, [certificate], { stdio: ['pipe', 'pipe', 'inherit'] })
const address = await new Promise((resolve, reject) => {
  createInterface({ input: service.stdout }).once('line', resolve)
  service.once('exit', () => reject(new Error('the stand-in account service did not start')))
})
const args = ['--account-service', address, '--account-certificate', certificate]

const status = () => run("return document.querySelector('#account-dialog')?.dataset.status ?? null")
const statusBecomes = (wanted, seconds = 15) =>
  until(`the account ${wanted}`, async () => ((await status()) === wanted ? wanted : undefined), seconds).catch(status)
const buttonLabel = () => run("return document.querySelector('#account-button .account-button-label')?.textContent ?? null")
const open = async () => {
  await start(driver, binary, work, { theme: 'light', onboarded: true }, { args })
  await until('the account button', () => find('#account-button'), 10)
}

try {
  await open()
  check((await until('the first answer', async () => ((await buttonLabel()) === 'Log in' ? 'Log in' : undefined), 10).catch(buttonLabel)) === 'Log in', 'signed out, the button says "Log in"')
  await click(await find('#account-button'))
  check((await statusBecomes('signed_out')) === 'signed_out', 'the dialog opens signed out')
  await snapshot(output, 'account-signed-out.png')

  // The stand-in browser now finishes the sign-in it is sent to.
  writeFileSync(join(work, 'browser-signs-in'), '')
  await click(await find('#account-sign-in'))
  check((await statusBecomes('signed_in')) === 'signed_in', `signed in through the browser: ${await status()}`)
  const repos = await run("return [...document.querySelectorAll('.account-repos li')].map((item) => item.textContent)")
  check(JSON.stringify(repos) === '["ada/engine"]', `the granted repositories: ${JSON.stringify(repos)}`)
  check((await buttonLabel()) === 'ada', `the button shows the login: ${await buttonLabel()}`)
  // The picture's address is the service's, whose certificate the page does not trust: it
  // fails to load, and the initials stand in.
  const faces = await run("return [...document.querySelectorAll('.avatar')].map((face) => face.tagName + ' ' + (face.getAttribute('src') ?? face.textContent))")
  check(faces.length === 2 && faces.every((face) => face === 'SPAN AL' || face === `IMG ${address}/avatar.png`), `the avatars: ${JSON.stringify(faces)}`)
  await snapshot(output, 'account-signed-in.png')

  // The session is in the keyring: a new start is signed in again.
  await stop()
  await open()
  const restored = await until('the stored session', async () => ((await buttonLabel()) === 'ada' ? 'ada' : undefined), 15).catch(buttonLabel)
  check(restored === 'ada', `after a restart the stored session is restored: ${restored}`)
  await click(await find('#account-button'))
  await statusBecomes('signed_in')
  await click(await find('#account-sign-out'))
  check((await statusBecomes('signed_out')) === 'signed_out', 'signing out returns to signed out')
  check((await until('"Log in"', async () => ((await buttonLabel()) === 'Log in' ? 'Log in' : undefined), 10).catch(buttonLabel)) === 'Log in', 'and the button says "Log in" again')
} catch (error) {
  fail(error)
  await snapshot(output, 'account-failed.png').catch(() => {})
} finally {
  rmSync(join(work, 'browser-signs-in'), { force: true })
  await stop()
  service.stdin.end()
}
process.exit(failed() ? 1 : 0)
