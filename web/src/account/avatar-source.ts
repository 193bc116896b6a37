/**
 * The address an avatar image may be loaded from: an absolute https address
 * without user name or password, as the URL parser writes it; null for
 * anything else, which shows the fallback instead. The address comes from the
 * account service and goes nowhere but an img element's src.
 */
export function avatarSource(address: string | null | undefined): string | null {
  if (!address) return null
  let url: URL
  try {
    url = new URL(address)
  } catch {
    return null
  }
  if (url.protocol !== 'https:' || url.username !== '' || url.password !== '') return null
  return url.href
}
