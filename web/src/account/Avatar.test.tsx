import { renderToStaticMarkup } from 'react-dom/server'
import { describe, expect, it, vi } from 'vitest'
import type { Identity } from '../lib/account'
import { AvatarFace } from './Avatar'
import { avatarSource } from './avatar-source'

describe('avatarSource', () => {
  it.each<[string | null, string | null]>([
    ['https://avatars.example/u/7?s=80', 'https://avatars.example/u/7?s=80'],
    ['HTTPS://Avatars.Example/u/7', 'https://avatars.example/u/7'],
    ['http://avatars.example/u/7', null],
    ['//avatars.example/u/7', null],
    ['/u/7.png', null],
    ['javascript:alert(1)', null],
    ['data:image/svg+xml,<svg onload="alert(1)"/>', null],
    ['file:///etc/passwd', null],
    ['https://user:secret@avatars.example/u/7', null],
    ['https://', null],
    ['', null],
    [null, null],
  ])('%o loads as %o', (address, source) => {
    expect(avatarSource(address)).toBe(source)
  })
})

const octo = (avatar: string | null): Identity => ({ account: 7, login: 'octo', name: 'Octo Cat', avatar })
const draw = (identity: Identity | null, failed: string | null = null) =>
  renderToStaticMarkup(<AvatarFace identity={identity} size={40} failed={failed} onFailed={() => {}} />)

describe('AvatarFace', () => {
  it('shows an https picture in an img and nowhere else', () => {
    const address = 'https://avatars.example/u/7'
    const html = draw(octo(address))
    expect(html).toMatch(/^<img class="avatar" src="https:\/\/avatars\.example\/u\/7" width="40" height="40" alt="" loading="lazy" referrerPolicy="no-referrer"/)
    expect(html.split(address)).toHaveLength(2)
  })

  it.each<[string, Identity | null, string | null, string]>([
    ['a picture that failed to load', octo('https://avatars.example/u/7'), 'https://avatars.example/u/7', 'OC'],
    ['an address that is not https', octo('http://avatars.example/u/7'), null, 'OC'],
    ['no address', octo(null), null, 'OC'],
  ])('shows initials instead of %s', (_, identity, failed, letters) => {
    const html = draw(identity, failed)
    expect(html).not.toContain('<img')
    expect(html).not.toContain('avatars.example')
    expect(html).toContain(`aria-hidden="true">${letters}</span>`)
  })

  it('shows a plain mark when there are no letters to go by', () => {
    const html = draw({ account: 7, login: null, name: null, avatar: 'https://avatars.example/u/7' }, 'https://avatars.example/u/7')
    expect(html).toContain('class="avatar-mark"')
  })

  it('gives a newer address its chance after an older one failed', () => {
    expect(draw(octo('https://avatars.example/u/7?v=2'), 'https://avatars.example/u/7')).toContain('<img')
  })

  it('reports the address that failed to load', () => {
    const onFailed = vi.fn()
    const img = AvatarFace({ identity: octo('https://avatars.example/u/7'), size: 24, failed: null, onFailed })
    img.props.onError()
    expect(onFailed).toHaveBeenCalledWith('https://avatars.example/u/7')
  })
})
