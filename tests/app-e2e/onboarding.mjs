// Drives a first start: no settings stored, two stand-in agents on the search path (claude
// registers; codex refuses). The walk-through greets in the language picked, applies the dark
// theme at once, registers the agents and shows each result, says where preferences live, and
// lands on the picker with the choices and `onboarded` stored.
// Usage: node onboarding.mjs <driver url> <tevo executable> <output folder> <work folder>
import { chmodSync, readFileSync, rmSync, writeFileSync } from 'node:fs'
import { join } from 'node:path'
import { check, click, fail, failed, find, ground, run, snapshot, start, stop, textOf, until } from './webdriver.mjs'

const [driver, binary, output, work] = process.argv.slice(2)
const config = join(work, '.config', 'tevo')

// Stand-in agents: each records how it was asked to register tevo.
const agent = (name, script) => {
  writeFileSync(join(work, 'agents', name), `#!/bin/sh\nprintf '%s\\n' "$*" >>"${join(work, `${name}-asked.txt`)}"\n${script}\n`)
  chmodSync(join(work, 'agents', name), 0o755)
}
agent('claude', 'echo "Added HTTP MCP server tevo"')
agent('codex', 'echo "codex: the configuration is read-only" >&2; exit 1')

const title = () => run("return document.querySelector('.walkthrough-title')?.textContent ?? null")
const stepIs = (step) => until(`the ${step} step`, () => find(`#walkthrough [data-step="${step}"]`), 10)

try {
  rmSync(config, { recursive: true, force: true })
  await start(driver, binary, work, null, { picker: false })
  await until('the walk-through', () => find('#walkthrough'), 20)
  await stepIs('language')
  await click(await find('[data-language="ar"]'))
  const greeting = await until('the greeting', async () => ((await title()) === 'مرحباً' ? 'مرحباً' : undefined), 5).catch(title)
  const direction = await run("return document.querySelector('.walkthrough-greeting')?.getAttribute('dir') ?? null")
  check(greeting === 'مرحباً' && direction === 'rtl', `Arabic greets right to left: ${greeting} (${direction})`)
  await snapshot(output, 'onboarding-language.png')
  await click(await find('[data-language="en"]'))
  check((await title()) === 'hello', `English greets: ${await title()}`)

  await click(await find('#walkthrough-next'))
  await stepIs('theme')
  await click(await find('[data-theme-choice="dark"]'))
  check((await ground()) === 'rgb(21, 22, 26)', `the dark theme applies at once: ${await ground()}`)
  await snapshot(output, 'onboarding-theme.png')

  await click(await find('#walkthrough-next'))
  await stepIs('agents')
  await click(await until('claude found', () => find('[data-agent="claude"]'), 10))
  await click(await find('[data-agent="codex"]'))
  await snapshot(output, 'onboarding-agents.png')
  await click(await find('#walkthrough-next'))
  const results = await until('the results', async () => {
    const lines = await run("return [...document.querySelectorAll('.agent-result')].map((line) => line.className + ' ' + line.querySelector('.agent-said')?.textContent)")
    return lines.length === 2 ? lines : undefined
  }, 15).catch(() => [])
  check(results.some((line) => line.includes('agent-ok') && line.endsWith('configured')), `claude registered: ${JSON.stringify(results)}`)
  check(results.some((line) => line.includes('agent-failed') && line.endsWith('codex: the configuration is read-only')), 'codex\'s refusal is shown as it said it')
  const asked = readFileSync(join(work, 'claude-asked.txt'), 'utf8').trim()
  check(asked.startsWith('mcp add') && asked.includes('http://127.0.0.1:8394/mcp'), `claude was asked: ${asked}`)
  await snapshot(output, 'onboarding-agents-results.png')

  await click(await find('#walkthrough-next'))
  await stepIs('files')
  const files = await textOf(await find('#walkthrough [data-step="files"]'))
  check(files.includes(`We store your preferences in ${config}.`), `where preferences live: ${JSON.stringify(files)}`)
  await snapshot(output, 'onboarding-files.png')
  await click(await find('#walkthrough-finish'))
  await until('the picker', () => find('#open-repository'), 10)
  const stored = JSON.parse(readFileSync(join(config, 'settings.json'), 'utf8'))
  check(stored.onboarded === true && stored.theme === 'dark' && stored.language === 'en' && JSON.stringify(stored.mcp) === '["claude"]',
    `the settings after the walk-through: ${JSON.stringify(stored)}`)
  // The picker's footer names the registered agent once the agents are looked up.
  await until('the footer\'s agents', async () => ((await run("return document.body.innerText")).includes('claude') ? true : undefined), 5).catch(() => {})
  await snapshot(output, 'onboarding-done.png')
} catch (error) {
  fail(error)
  await snapshot(output, 'onboarding-failed.png').catch(() => {})
} finally {
  await stop()
}
process.exit(failed() ? 1 : 0)
