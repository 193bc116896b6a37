import { describe, expect, it } from 'vitest'
import { initialLanguage, languageFor, LANGUAGES } from './languages'

describe('the language table', () => {
  it('has each of the fourteen languages once, in the chips’ order', () => {
    expect(LANGUAGES.map((language) => language.code)).toEqual([
      'en', 'de', 'es', 'fr', 'it', 'nl', 'pt', 'tr', 'ru', 'hi', 'ja', 'ko', 'zh', 'ar',
    ])
  })

  it('writes only Arabic right to left', () => {
    expect(LANGUAGES.filter((language) => language.rtl).map((language) => language.code)).toEqual(['ar'])
  })

  it('gives every language a name, a greeting and an introduction that names tevo', () => {
    for (const language of LANGUAGES) {
      expect([language.code, language.name.trim(), language.greeting.trim()].every(Boolean)).toBe(true)
      expect(language.introduction).toContain('tevo')
    }
  })

  it.each([
    ['ar', 'ar'],
    ['xx', 'en'],
    ['', 'en'],
  ])('looks up %j as %s', (code, found) => {
    expect(languageFor(code).code).toBe(found)
  })
})

describe('initialLanguage', () => {
  it.each([
    ['a stored language over the platform’s', 'ja', ['de-DE'], 'ja'],
    ['the platform’s first known language when "en" is only the default', 'en', ['xx', 'pt-BR', 'de'], 'pt'],
    ['a tag in any case or with an underscore', 'en', ['ZH_Hant'], 'zh'],
    ['a stored language it does not know, as if none', 'klingon', ['ko'], 'ko'],
    ['English when nothing matches', 'xx', ['sv-SE', 'fi'], 'en'],
    ['English with no preference', 'en', [], 'en'],
  ])('takes %s', (_, stored, preferred, initial) => {
    expect(initialLanguage(stored, preferred)).toBe(initial)
  })
})
