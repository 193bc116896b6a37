import { afterEach, describe, expect, it, vi } from 'vitest'
import { fakeHost, type Reply } from '../testing/fakes'
import { startWatching } from './watching'

afterEach(() => {
  vi.unstubAllGlobals()
  vi.restoreAllMocks()
})

function app(replies: Record<string, Reply> = {}) {
  const calls = fakeHost({ watch_tree: { value: null }, unwatch_tree: { value: null }, ...replies })
  const announce = (root: string) => window.__tevo!.receive!({ event: 'tree:changed', payload: { root } })
  const sent = () => calls.map(({ cmd, args }) => [cmd, args.path].filter(Boolean).join(' '))
  return { announce, sent }
}

describe('startWatching', () => {
  it('counts only the events about its own root, until stopped', async () => {
    const { announce, sent } = app()
    const changed = vi.fn()
    const stop = startWatching('/src/a', changed)
    await vi.waitFor(() => expect(sent()).toEqual(['watch_tree /src/a']))
    announce('/src/a')
    announce('/src/b')
    expect(changed).toHaveBeenCalledTimes(1)
    await stop()
    announce('/src/a')
    expect(changed).toHaveBeenCalledTimes(1)
  })

  it('runs starts and stops in order, one at a time', async () => {
    const { sent } = app()
    const stopA = startWatching('/src/a', () => {})
    void stopA()
    const stopB = startWatching('/src/b', () => {})
    await stopB()
    expect(sent()).toEqual(['watch_tree /src/a', 'unwatch_tree', 'watch_tree /src/b', 'unwatch_tree'])
  })

  it('stops the previous watch when a new one starts', async () => {
    const { sent } = app()
    const stopA = startWatching('/src/a', () => {})
    const stopB = startWatching('/src/b', () => {})
    await stopA()
    await stopB()
    expect(sent()).toEqual(['watch_tree /src/a', 'unwatch_tree', 'watch_tree /src/b', 'unwatch_tree'])
  })

  it('logs a failed watch and does not unwatch what never started', async () => {
    const { sent } = app({ watch_tree: { error: 'no inotify' } })
    const logged = vi.spyOn(console, 'error').mockImplementation(() => {})
    await startWatching('/src/a', () => {})()
    expect(sent()).toEqual(['watch_tree /src/a'])
    expect(logged).toHaveBeenCalledWith('Could not watch the tree:', 'no inotify')
  })

  it('logs a failed stop', async () => {
    app({ unwatch_tree: { error: 'lock poisoned' } })
    const logged = vi.spyOn(console, 'error').mockImplementation(() => {})
    await startWatching('/src/a', () => {})()
    expect(logged).toHaveBeenCalledWith('Could not stop watching the tree:', 'lock poisoned')
  })
})
