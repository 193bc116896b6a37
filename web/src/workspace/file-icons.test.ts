import { expect, it } from 'vitest'
import images from 'virtual:file-icons'
import { fileIcon, ICON_NAMES } from './file-icons'

it.each([
  ['main.rs', ['file-type-rust', 'file-type-light-rust']],
  ['LIB.RS', ['file-type-rust', 'file-type-light-rust']],
  ['Cargo.toml', ['file-type-cargo']],
  ['other.toml', ['file-type-toml', 'file-type-light-toml']],
  ['README.MD', ['file-type-markdown']],
  ['.json', ['default-file']],
  ['Makefile', ['default-file']],
  ['archive.tar.gz', ['default-file']],
])('%s is drawn with %j', (name, icon) => {
  expect(fileIcon(name)).toEqual(icon)
})

it('takes every icon it names from the set, as an SVG image', () => {
  expect(Object.keys(images).sort()).toEqual([...ICON_NAMES].sort())
  for (const image of Object.values(images)) expect(image).toMatch(/^data:image\/svg\+xml,%3Csvg%20/)
})
