// Drives the terminal panel of the real app in the fixture repository (shop/): Ctrl+J opens a
// shell there whose output reaches the emulator's screen; a smaller window reaches the shell's
// size; docking it right is saved in the settings; "×" and opening again starts a new shell;
// an agent in the foreground (a copy of sleep named like one, with a usage file in the home
// folder) shows its plan usage; `exit` says the shell exited.
// Usage: node terminal.mjs <driver url> <tevo executable> <output folder> <work folder>
import { copyFileSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs'
import { join } from 'node:path'
import { check, click, fail, failed, find, press, rememberRepository, resizeWindow, run, sendKeys, snapshot, start, stop, until } from './webdriver.mjs'

const [driver, binary, output, work] = process.argv.slice(2)
const repo = join(work, 'shop')

// A stand-in agent: the process the shell runs in the foreground is named claude.
mkdirSync(join(work, 'bin'), { recursive: true })
copyFileSync('/bin/sleep', join(work, 'bin', 'claude'))
// What a status line would have left for it: five hours at 42 %, the week at 12.5 %.
const now = Math.floor(Date.now() / 1000)
mkdirSync(join(work, '.config', 'tevo', 'usage'), { recursive: true })
writeFileSync(join(work, '.config', 'tevo', 'usage', 'claude.json'), JSON.stringify({
  rate_limits: { five_hour: { used_percentage: 42, resets_at: now + 3600 }, seven_day: { used_percentage: 12.5, resets_at: now + 3 * 86400 } },
}))

const screenText = () => run("return document.querySelector('#terminal-panel .xterm-rows')?.innerText ?? ''")
const typed = async (line) => sendKeys(await find('#terminal-panel .xterm-helper-textarea'), `${line}\uE007`)
// Types a command that prints a marker and what follows it; the text after the marker.
let asked = 0
async function ask(command) {
  const marker = `said-${++asked}`
  await typed(`echo ${marker}:$(${command})`)
  const line = await until(`the answer to ${command}`, async () =>
    (await screenText()).split('\n').find((row) => row.startsWith(`${marker}:`)), 10).catch(() => '')
  return line.slice(marker.length + 1).trim()
}
const settingsDock = () => JSON.parse(readFileSync(join(work, '.config', 'tevo', 'settings.json'), 'utf8')).terminal_dock

try {
  rememberRepository(work, repo, 'shop')
  await start(driver, binary, work, { theme: 'light', onboarded: true })
  await click(await find('.recent-open'))
  await until('the report', () => find('#report'), 30)

  await press(['\uE009'], 'j')
  await until('the shell', async () => ((await screenText()).trim() !== '' ? true : undefined), 15)
  await typed('echo tevo-$((40+2))')
  const answered = await until('tevo-42', async () => ((await screenText()).split('\n').some((row) => row.trim() === 'tevo-42') ? true : undefined), 10).catch(() => false)
  check(answered, 'the shell\'s output reaches the emulator: "tevo-42"')
  check((await ask('pwd')) === repo, 'the shell runs in the repository folder')
  await snapshot(output, 'terminal-bottom.png')

  const before = await ask('stty size')
  await resizeWindow(1000, 700)
  const after = await until('the new size', async () => {
    const size = await ask('stty size')
    return size !== before ? size : undefined
  }, 10).catch(() => before)
  check(after !== before, `a smaller window reaches the shell: stty size ${before} → ${after}`)
  await resizeWindow(1400, 1000)

  await click(await find('#terminal-dock'))
  const docked = await until('the dock saved', async () => (settingsDock() === 'right' ? 'right' : undefined), 10).catch(() => settingsDock())
  check(docked === 'right', `docking right is saved: terminal_dock ${docked}`)
  check((await run("return document.querySelector('#terminal-dock').getAttribute('aria-label')")) === 'Move terminal to bottom', 'the dock button now offers the bottom')
  await snapshot(output, 'terminal-right.png')

  const first = await ask('echo $$')
  await click(await find('#terminal-end'))
  check((await run("return document.querySelector('#terminal-panel') === null")), '"×" removes the panel')
  await press(['\uE009'], 'j')
  await until('a new shell', async () => ((await screenText()).trim() !== '' ? true : undefined), 15)
  const second = await ask('echo $$')
  check(first !== '' && second !== '' && first !== second, `opening again starts a new shell: ${first} then ${second}`)

  await typed(`${join(work, 'bin', 'claude')} 600`)
  const label = await until('the usage ring', async () => (await run(
    "return document.querySelector('.usage-indicator[data-provider=\"claude\"]')?.getAttribute('aria-label') ?? null")) ?? undefined, 15).catch(() => null)
  check(label === 'Claude plan usage: 42% 5-hour', `the agent's usage shows: ${label}`)
  await click(await find('.usage-indicator'))
  const popover = await until('the popover', async () => (await run("return document.querySelector('#usage-popover')?.innerText ?? null")) ?? undefined, 5).catch(() => '')
  check(popover.includes('Status line') && popover.includes('5-hour') && popover.includes('42%') && popover.includes('12.5%'), `the popover: ${JSON.stringify(popover)}`)
  await snapshot(output, 'terminal-usage.png')
  await press([], '\uE00C')

  // Ctrl+C to the agent, then the shell ends.
  await sendKeys(await find('#terminal-panel .xterm-helper-textarea'), '\uE009c\uE000')
  await typed('exit')
  const exited = await until('the shell to exit', async () => (await run("return document.querySelector('.terminal-ended')?.textContent ?? null")) ?? undefined, 10).catch(() => null)
  check(exited === 'Shell exited. Close the session to start another.', `after exit: ${exited}`)
} catch (error) {
  fail(error)
  await snapshot(output, 'terminal-failed.png').catch(() => {})
  console.log(await run("return document.querySelector('#terminal-panel')?.innerHTML.slice(0, 3000) ?? 'no panel'").catch(() => ''))
} finally {
  await stop()
}
process.exit(failed() ? 1 : 0)
