import { hasHost, invoke } from '../host'

/** The configuration folder, where the app keeps the person's settings; null when none can be named. Outside the app: null. */
export async function configHome(): Promise<string | null> {
  if (!hasHost()) return null
  const home = await invoke<unknown>('config_home')
  return typeof home === 'string' && home !== '' ? home : null
}
