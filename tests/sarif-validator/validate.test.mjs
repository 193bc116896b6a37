// The official SARIF validator on `tevo score --sarif` of a fixture repository. The validator
// exits 0 whatever it finds, so its own SARIF log is read and every error-level result in it
// fails the test; warnings are shown.
// Usage: node validate.test.mjs <tevo executable> <fixture repository> <folder for the files>
import { spawnSync } from 'node:child_process'
import { mkdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs'
import { join } from 'node:path'
import assert from 'node:assert/strict'
import multitool from '@microsoft/sarif-multitool-linux'

const [tevo, fixture, folder] = process.argv.slice(2)
rmSync(folder, { recursive: true, force: true })
mkdirSync(join(folder, 'home'), { recursive: true })
const sarifFile = join(folder, 'tevo.sarif')
const logFile = join(folder, 'validation.sarif')

const scored = spawnSync(tevo, ['score', '--sarif', fixture], { encoding: 'utf8' })
assert.equal(scored.status, 0, scored.stderr)
writeFileSync(sarifFile, scored.stdout)

const validated = spawnSync(multitool, ['validate', sarifFile, '--output', logFile, '--quiet'], {
  encoding: 'utf8',
  env: { ...process.env, HOME: join(folder, 'home') },
  timeout: 120_000,
})
assert.equal(validated.error, undefined, `the validator did not run: ${validated.error}`)

const log = JSON.parse(readFileSync(logFile, 'utf8'))
const [run] = log.runs
const invocation = run.invocations?.[0]
assert.equal(invocation?.executionSuccessful, true, `the validator failed: ${validated.stdout}${validated.stderr}`)
for (const notice of invocation.toolExecutionNotifications ?? []) {
  assert.notEqual(notice.level, 'error', `the validator failed: ${notice.message?.text}`)
}

// A result's level is its own, else its rule's default, else "warning".
const defaults = new Map((run.tool.driver.rules ?? []).map((rule) => [rule.id, rule.defaultConfiguration?.level]))
const levelOf = (result) => result.level ?? defaults.get(result.ruleId) ?? 'warning'
const said = (result) => `${result.ruleId} at ${JSON.stringify(result.message.arguments?.[0] ?? '')}`
const results = run.results ?? []
for (const result of results.filter((r) => levelOf(r) !== 'error')) console.log(`${levelOf(result)}: ${said(result)}`)
const errors = results.filter((result) => levelOf(result) === 'error')
assert.deepEqual(errors.map(said), [], 'the validator found errors in tevo\'s SARIF')
console.log(`the SARIF of ${fixture} is valid: ${errors.length} errors, ${results.length} warnings and notes`)
