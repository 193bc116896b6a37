import claude from './logos/claude.svg'
import codex from './logos/codex.svg'
import gemini from './logos/gemini.svg'
import grok from './logos/grok.svg'
import kimi from './logos/kimi.svg'

const LOGOS: Record<string, string> = { claude, codex, grok, kimi, gemini }

/** The address of the agent's mark, drawn as a mask in the ink colour; null for an unknown agent. */
export function logoUrl(provider: string): string | null {
  return Object.hasOwn(LOGOS, provider) ? LOGOS[provider] : null
}

/** The CSS that masks an element with the agent's mark, or none for an unknown agent. */
export function logoMask(provider: string): { maskImage: string; WebkitMaskImage: string } | undefined {
  const url = logoUrl(provider)
  if (!url) return undefined
  // Quoted: an inlined mark is a data address that may hold spaces and brackets.
  const image = `url("${url.replaceAll('"', '%22')}")`
  return { maskImage: image, WebkitMaskImage: image }
}
