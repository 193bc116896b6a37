// Drives the repository workspace of the real app, once per theme. The fixture repository
// (shop/, committed, then one file modified, one added, one deleted) is opened from the
// recent list; the tree shows its marks and badges, the report its dials and findings as the
// command line scores it; a finding opens its file in a tab; "only changed" narrows the tree;
// a file written by the test appears by itself (watching); Ctrl+Shift+/ opens the shortcuts.
// Usage: node workspace.mjs <driver url> <tevo executable> <output folder> <work folder>
import { spawnSync } from 'node:child_process'
import { writeFileSync } from 'node:fs'
import { join } from 'node:path'
import { check, click, fail, failed, find, markAt, press, run, snapshot, start, stop, textOf, until } from './webdriver.mjs'

const [driver, binary, output, work] = process.argv.slice(2)
const repo = join(work, 'shop')
const MODIFIED = 'alpha/src/lib.rs'
const ADDED = 'beta/src/added.rs'
const DELETED = 'README.md'

// What the command line makes of the same repository: the page must show the same.
const scored = spawnSync(binary, ['score', '--json', repo], { encoding: 'utf8' })
const expected = JSON.parse(scored.stdout)

async function openShop(theme) {
  writeFileSync(join(work, '.config', 'tevo', 'recent.json'),
    JSON.stringify([{ path: repo, at: Math.floor(Date.now() / 1000), name: 'shop' }]))
  await start(driver, binary, work, { theme, onboarded: true })
  await click(await find('.recent-open'))
  await until('the report', () => find('#report .rule-row'), 30)
  const opened = await markAt('tevo:workspace-opened')
  const [tree, report] = [await markAt('tevo:tree-drawn'), await markAt('tevo:report-drawn')]
  console.log(`opening to the tree drawn: ${Math.round(tree - opened)} ms, to the report drawn: ${Math.round(report - opened)} ms`)
}

// Each shown row as "path glyph badge", with "struck" for a deleted file.
const rows = () => run(`return [...document.querySelectorAll('.tree-row')].map((row) => [row.dataset.path,
  row.querySelector('.change-glyph')?.textContent, row.querySelector('.tree-badge')?.textContent,
  row.classList.contains('deleted') ? 'struck' : ''].filter(Boolean).join(' '))`)
const rowOf = async (path) => (await rows()).find((row) => row.split(' ')[0] === path)
const openFolder = async (path) => click(await find(`.tree-row[data-path="${path}"]`))

try {
  await openShop('light')
  const dials = await run(`return [...document.querySelectorAll('.dial')].map((dial) =>
    dial.querySelector('figcaption').textContent + ' ' + dial.querySelector('.score-ring-value').textContent)`)
  const order = ['security', 'containment', 'quality', 'modularity', 'legibility']
  const wanted = order.map((name) => `${name[0].toUpperCase()}${name.slice(1)} ${Math.round(expected.scores[name])}`)
  check(JSON.stringify(dials) === JSON.stringify(wanted), `the dials: ${JSON.stringify(dials)}, as scored: ${JSON.stringify(wanted)}`)
  const ruleIds = await run("return [...document.querySelectorAll('.rule-row')].map((row) => row.dataset.rule)")
  const withFindings = expected.rules.filter((rule) => rule.findings.length > 0)
    .sort((a, b) => b.deducted - a.deducted).map((rule) => rule.rule)
  check(JSON.stringify(ruleIds) === JSON.stringify(withFindings), `the rules with findings, largest deduction first: ${ruleIds.join(', ')}`)

  // Top level: folders first, their changes rolled up and their findings summed.
  const top = await rows()
  // A folder's row: its rolled-up change, then the findings of the files below it, when any.
  const findingsBelow = (folder) => expected.rules.flatMap((rule) => rule.findings).filter((finding) => finding.file.startsWith(`${folder}/`)).length
  for (const [folder, change] of [['alpha', ' M'], ['app', '']]) {
    const count = findingsBelow(folder)
    const wantedRow = `${folder}${change}${count > 0 ? ` ${count}` : ''}`
    check((await rowOf(folder)) === wantedRow, `the row of ${folder}: ${await rowOf(folder)}, expected ${wantedRow}`)
  }
  check(await rowOf(DELETED) === `${DELETED} D struck`, `the deleted file is marked and struck: ${await rowOf(DELETED)}`)
  const names = top.map((row) => row.split(' ')[0])
  check(JSON.stringify(names) === JSON.stringify(['alpha', 'app', 'beta', 'gamma', 'Cargo.toml', DELETED, 'tevo.json']), `folders first, then files: ${JSON.stringify(names)}`)
  await openFolder('beta')
  await openFolder('beta/src')
  check(((await rowOf(ADDED)) ?? '').startsWith(`${ADDED} A`), `the added file: ${await rowOf(ADDED)}`)
  await snapshot(output, 'workspace-report-light.png')

  // A finding opens its file at its line in a tab, and the tree reveals it.
  const first = withFindings.length > 0 ? expected.rules.find((rule) => rule.rule === withFindings[0]).findings[0] : null
  await click(await find('.rule-row .finding'))
  const tab = await until('a tab', async () => (await run("return document.querySelector('.tab.active')?.dataset.path ?? null")) ?? undefined, 10).catch(() => null)
  check(tab === first?.file, `the first finding opened ${tab}, expected ${first?.file}`)
  const place = await textOf(await find('.file-view-path')).catch(() => '')
  check(place === `${first?.file}:${first?.line}`, `at its line: ${place}`)
  check((await run("return document.querySelector('.tree-row.selected')?.dataset.path ?? null")) === first?.file, 'the tree shows the open file selected')
  await snapshot(output, 'workspace-light.png')

  // Only the changed files, with every folder on their way open.
  await click(await find('#only-changed'))
  const changed = (await rows()).map((row) => row.split(' ')[0])
  const wantedChanged = ['alpha', 'alpha/src', MODIFIED, 'beta', 'beta/src', ADDED, DELETED]
  check(JSON.stringify(changed) === JSON.stringify(wantedChanged), `"only changed" shows ${JSON.stringify(changed)}`)
  check((await textOf(await find('#only-changed'))) === 'show all', 'the toggle now says "show all"')

  // A file written on disk shows up by itself.
  writeFileSync(join(repo, 'alpha', 'src', 'fresh.rs'), 'pub fn fresh() {}\n')
  const fresh = await until('the new file in the tree', async () => (await rowOf('alpha/src/fresh.rs')) ?? undefined, 15).catch(() => null)
  check(fresh === 'alpha/src/fresh.rs A', `the watched tree shows the new file: ${fresh}`)

  await press(['\uE009', '\uE008'], '/')
  const dialog = await until('the shortcuts dialog', () => find('#shortcuts-dialog'), 5).then(textOf).catch(() => '')
  check(dialog.includes('Toggle terminal') && dialog.includes('Ctrl+Shift+/'), `Ctrl+Shift+/ shows the shortcuts: ${JSON.stringify(dialog)}`)
  await snapshot(output, 'shortcuts-light.png')
  await stop()

  await openShop('dark')
  await snapshot(output, 'workspace-report-dark.png')
  await click(await find('.rule-row .finding'))
  await until('a tab', () => find('.tab.active'), 10)
  await snapshot(output, 'workspace-dark.png')
} catch (error) {
  fail(error)
} finally {
  await stop()
}
process.exit(failed() ? 1 : 0)
