import { describe, expect, it } from 'vitest'
import type { FileContents } from '../lib/files'
import { languageOf, notShown, sizeText, wraps, type KnownLanguage } from './file-text'

describe('sizeText', () => {
  it.each([
    [0, '0 B'],
    [1023, '1023 B'],
    [1024, '1.0 KB'],
    [1536, '1.5 KB'],
    [1024 * 1024 - 1, '1024.0 KB'],
    [1024 * 1024, '1.0 MB'],
    [1024 * 1024 + 1, '1.0 MB'],
    [5 * 1024 * 1024 + 400 * 1024, '5.4 MB'],
  ])('%i bytes print as %s', (bytes, text) => {
    expect(sizeText(bytes)).toBe(text)
  })
})

describe('notShown', () => {
  const file = (changes: Partial<FileContents>): FileContents => ({ path: 'a', text: null, bytes: 0, binary: false, too_big: false, lines: 0, ...changes })
  it.each([
    [file({ too_big: true, bytes: 1024 * 1024 + 1 }), '1.0 MB. Too large to show — nothing anybody wrote by hand is this big, so this is generated, vendored, or a mistake. It was still read and still scored.'],
    [file({ too_big: true, binary: true, bytes: 3 * 1024 * 1024 }), '3.0 MB. Too large to show — nothing anybody wrote by hand is this big, so this is generated, vendored, or a mistake. It was still read and still scored.'],
    [file({ binary: true, bytes: 8001 }), '7.8 KB of binary. Not text, so there is nothing to show.'],
    [file({ text: 'fn main() {}\n', bytes: 13, lines: 1 }), null],
  ])('%j: %s', (contents, reason) => {
    expect(notShown(contents)).toBe(reason)
  })
})

describe('wraps', () => {
  it.each([
    ['always', [], 'rust', true],
    ['never', [], 'markdown', false],
    ['prose', [], 'markdown', true],
    ['prose', [], 'plaintext', true],
    ['prose', [], 'rust', false],
    ['prose', ['rust'], 'rust', true],
    ['prose', ['rust'], 'markdown', false],
  ] as const)('%s with prose %j wraps %s: %s', (wrap, prose, language, wrapped) => {
    expect(wraps({ wrap, prose: [...prose] }, language)).toBe(wrapped)
  })
})

describe('languageOf', () => {
  const known: KnownLanguage[] = [
    { id: 'rust', extensions: ['.rs', '.rlib'] },
    { id: 'dockerfile', filenames: ['Dockerfile'], extensions: ['.dockerfile'] },
    { id: 'ini', extensions: ['.ini', '.properties'] },
    { id: 'markdown', extensions: ['.md', '.markdown'] },
    { id: 'shell', extensions: ['.sh', '.bash'] },
  ]
  it.each([
    ['main.rs', 'rust'],
    ['MAIN.RS', 'rust'],
    ['Cargo.toml', 'ini'],
    ['rust-toolchain.TOML', 'ini'],
    ['Dockerfile', 'dockerfile'],
    ['app.dockerfile', 'dockerfile'],
    ['README.md', 'markdown'],
    ['archive.tar.sh', 'shell'],
    ['LICENSE', 'plaintext'],
    ['notes.txt', 'plaintext'],
    ['.md', 'markdown'],
  ])('%s is shown as %s', (name, language) => {
    expect(languageOf(name, known)).toBe(language)
  })
})
