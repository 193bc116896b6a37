// Drives the repository workspace of the real app, once per theme. The fixture repository
// (shop/, committed, then one file modified, one added, one deleted) is opened from the
// recent list; the tree shows its marks and badges, the report its dials and findings as the
// command line scores it; a finding opens its file in a tab at its line with the finding
// marked, a binary and a too large file say why they are not shown; "only changed" narrows the tree;
// a file written by the test appears by itself (watching); Ctrl+Shift+/ opens the shortcuts;
// a rule's weight changed down and up in the rules view is written to tevo.json and rescored.
// Usage: node workspace.mjs <driver url> <tevo executable> <output folder> <work folder>
import { spawnSync } from 'node:child_process'
import { readFileSync, writeFileSync } from 'node:fs'
import { join } from 'node:path'
import { check, click, fail, failed, find, markAt, press, rememberRepository, run, snapshot, start, stop, textOf, typeInto, until } from './webdriver.mjs'

const [driver, binary, output, work] = process.argv.slice(2)
const repo = join(work, 'shop')
const MODIFIED = 'alpha/src/lib.rs'
const ADDED = 'beta/src/added.rs'
const DELETED = 'README.md'

// What the command line makes of the same repository: the page must show the same.
const scoredNow = () => JSON.parse(spawnSync(binary, ['score', '--json', repo], { encoding: 'utf8' }).stdout)
const expected = scoredNow()
const dialValue = (category) => run(`return document.querySelector('.dial[data-category="${category}"] .score-ring-value')?.textContent ?? null`)

async function openShop(theme) {
  rememberRepository(work, repo, 'shop')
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
  check(JSON.stringify(names) === JSON.stringify(['alpha', 'app', 'beta', 'data', 'gamma', 'Cargo.toml', DELETED, 'tevo.json']), `folders first, then files: ${JSON.stringify(names)}`)
  await openFolder('beta')
  await openFolder('beta/src')
  check(((await rowOf(ADDED)) ?? '').startsWith(`${ADDED} A`), `the added file: ${await rowOf(ADDED)}`)
  await snapshot(output, 'workspace-report-light.png')

  // A finding opens its file at its line in a tab, and the tree reveals it.
  const first = withFindings.length > 0 ? expected.rules.find((rule) => rule.rule === withFindings[0]).findings[0] : null
  await click(await find('.rule-row .finding'))
  const tab = await until('a tab', async () => (await run("return document.querySelector('.tab.active')?.dataset.path ?? null")) ?? undefined, 10).catch(() => null)
  check(tab === first?.file, `the first finding opened ${tab}, expected ${first?.file}`)
  const squiggles = await until('the file with its findings marked', async () =>
    (await run("return document.querySelectorAll('.file-view .monaco-editor .squiggly-warning').length")) || undefined, 20).catch(() => 0)
  const fileFindings = expected.rules.flatMap((rule) => rule.findings).filter((finding) => finding.file === first?.file && finding.line >= 1)
  check(squiggles > 0, `the file view marks the file's findings (${squiggles} marks shown of ${fileFindings.length})`)
  const numbers = (await run("return [...document.querySelectorAll('.file-view .line-numbers')].map((number) => Number(number.textContent))"))
    .filter((number) => number > 0).sort((a, b) => a - b)
  check(numbers.includes(first?.line) && numbers[0] > 1, `the view is scrolled to line ${first?.line}: lines ${numbers[0]} to ${numbers.at(-1)} shown`)
  check((await run("return document.querySelector('.tree-row.selected')?.dataset.path ?? null")) === first?.file, 'the tree shows the open file selected')
  await snapshot(output, 'workspace-light.png')

  // Files that are not shown say why, with their size.
  await openFolder('data')
  for (const [file, reason] of [
    ['data/blob.json', /^\d+ B of binary\. Not text, so there is nothing to show\.$/],
    ['data/huge.md', /^1\.0 MB\. Too large to show — nothing anybody wrote by hand is this big/],
  ]) {
    await click(await find(`.tree-row[data-path="${file}"]`))
    const said = await until(`why ${file} is not shown`, async () => (await run(
      "const said = document.querySelector(`.file-view[data-path='${arguments[0]}'] .file-message`)?.textContent; return said === 'reading…' ? null : said ?? null", [file])) ?? undefined, 10).catch(() => '')
    check(reason.test(said), `${file}: ${said}`)
  }

  // Only the changed files, with every folder on their way open.
  await click(await find('#only-changed'))
  const wantedChanged = ['alpha', 'alpha/src', MODIFIED, 'beta', 'beta/src', ADDED, DELETED]
  const changed = await until('the folders on the way opened', async () => {
    const paths = (await rows()).map((row) => row.split(' ')[0])
    return JSON.stringify(paths) === JSON.stringify(wantedChanged) ? paths : undefined
  }, 5).catch(async () => (await rows()).map((row) => row.split(' ')[0]))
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
  await press([], '\uE00C')
  await click(await find('.tab.active .tab-close'))
  await until('the report again', () => find('#report'), 10)

  // A rule's weight down, then back up: each change says which way it went, tevo.json holds
  // it, and the report is scored again.
  const RULE = 'result-string-density'
  await click(await find('#toggle-rules'))
  const weightField = () => until('the rules', () => find(`.rules-rule[data-rule="${RULE}"] input[data-field="weight"]:not([disabled])`), 10)
  await weightField()
  await snapshot(output, 'rules-light.png')
  for (const [value, direction] of [[20, 'looser'], [30, 'tighter']]) {
    const weight = await weightField()
    await typeInto(weight, `${value}\uE007`)
    const said = await until(`the ${direction} change`, async () => (await run(
      `return document.querySelector('.rules-rule[data-rule="${RULE}"] .rule-change')?.textContent ?? null`)) ?? undefined, 15).catch(() => '')
    check(said.startsWith(`${direction} · weight:`) && said.includes(`→ ${value}`), `weight ${value}: "${said}"`)
    const stored = JSON.parse(readFileSync(join(repo, 'tevo.json'), 'utf8')).rules[RULE]?.weight
    check(stored === value, `tevo.json holds the weight ${stored}`)
    if (value === 20) {
      await run(`document.querySelector('.rules-rule[data-rule="${RULE}"]').scrollIntoView({ block: 'center' })`)
      await snapshot(output, 'rules-changed-light.png')
    }
    await click(await find('#toggle-rules'))
    const quality = String(Math.round(scoredNow().scores.quality))
    const shown = await until('the rescored report', async () => ((await dialValue('quality')) === quality ? quality : undefined), 15).catch(() => null)
    check(shown === quality, `the report rescored: quality ${await dialValue('quality')}, as scored now ${quality}`)
    await click(await find('#toggle-rules'))
  }
  await stop()

  await openShop('dark')
  await snapshot(output, 'workspace-report-dark.png')
  await click(await find('.rule-row .finding'))
  await until('the file with its findings marked', () => find('.file-view .squiggly-warning'), 20)
  await snapshot(output, 'workspace-dark.png')
  await click(await find('#toggle-rules'))
  await until('the rules', () => find('.rules-rule'), 10)
  await snapshot(output, 'rules-dark.png')
} catch (error) {
  fail(error)
} finally {
  await stop()
}
process.exit(failed() ? 1 : 0)
