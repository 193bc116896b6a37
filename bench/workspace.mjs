// Opens a repository in the real app several times and prints how long the tree and the
// report took to be drawn, then opens every folder of the tree and scrolls through it,
// printing how long each frame took.
// Usage: node workspace.mjs <driver url> <tevo executable> <home folder> <repository> <runs>
import { click, find, markAt, rememberRepository, runAsync, start, stop, until } from '../tests/app-e2e/webdriver.mjs'

const [driver, binary, home, repo, runs] = process.argv.slice(2)

const sorted = (values) => [...values].sort((a, b) => a - b)
const median = (values) => sorted(values)[Math.floor((values.length - 1) / 2)]
const ms = (value) => `${Math.round(value)} ms`

async function open() {
  rememberRepository(home, repo, 'bench')
  await start(driver, binary, home, { theme: 'light', onboarded: true, watch: true })
  await click(await find('.recent-open'))
  await until('the report', () => find('#report'), 120)
  const opened = await markAt('tevo:workspace-opened')
  return { tree: (await markAt('tevo:tree-drawn')) - opened, report: (await markAt('tevo:report-drawn')) - opened }
}

// Opens every folder: clicks the closed ones in view, or scrolls a page on when none is,
// until the end. How long that took and how many rows the tree then has.
const OPEN_EVERYTHING = `const done = arguments[arguments.length - 1], started = performance.now()
    const rows = document.querySelector('.tree-rows')
    rows.scrollTop = 0
    const step = () => {
      const closed = [...document.querySelectorAll('.tree-row[aria-expanded="false"]')]
      if (closed.length > 0) closed.forEach((row) => row.click())
      else if (rows.scrollTop + rows.clientHeight >= rows.scrollHeight - 1)
        return done([performance.now() - started, Math.round(rows.scrollHeight / 22)])
      else rows.scrollTop += rows.clientHeight
      requestAnimationFrame(() => setTimeout(step))
    }
    step()`

// Scrolls the tree by 60 px a frame for 600 frames or to its end; each frame's duration.
const SCROLL_THROUGH = `const done = arguments[arguments.length - 1], rows = document.querySelector('.tree-rows')
    rows.scrollTop = 0
    const frames = []
    let last = performance.now()
    const frame = (now) => {
      frames.push(now - last)
      last = now
      if (rows.scrollTop + rows.clientHeight >= rows.scrollHeight || frames.length > 600) return done(frames)
      rows.scrollTop += 60
      requestAnimationFrame(frame)
    }
    requestAnimationFrame(frame)`

// The same count of frames with nothing to do: what the display itself allows.
const IDLE = `const done = arguments[arguments.length - 1], frames = []
    let last = performance.now()
    const frame = (now) => {
      frames.push(now - last)
      last = now
      if (frames.length > 120) return done(frames)
      requestAnimationFrame(frame)
    }
    requestAnimationFrame(frame)`

const trees = [], reports = []
try {
  for (let index = 0; index < Number(runs); index++) {
    const { tree, report } = await open()
    trees.push(tree)
    reports.push(report)
    if (index + 1 < Number(runs)) await stop()
  }
  console.log(`opening to the tree drawn:   min ${ms(Math.min(...trees))}, median ${ms(median(trees))}`)
  console.log(`opening to the report drawn: min ${ms(Math.min(...reports))}, median ${ms(median(reports))}`)
  const [opening, shown] = await runAsync(OPEN_EVERYTHING)
  console.log(`opening every folder: ${ms(opening)}, ${shown} rows shown`)
  const idle = (await runAsync(IDLE)).slice(1)
  console.log(`frames with nothing to do: median ${ms(median(idle))}, slowest ${ms(Math.max(...idle))}`)
  const frames = (await runAsync(SCROLL_THROUGH)).slice(1)
  const slow = frames.filter((frame) => frame > 1000 / 30).length
  console.log(`scrolling them: ${frames.length} frames, median ${ms(median(frames))}, slowest ${ms(Math.max(...frames))}, ${slow} over 33 ms`)
} finally {
  await stop()
}
