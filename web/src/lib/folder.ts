import { pickFolder } from '../host'

/**
 * Asks for one folder with the desktop's own dialog. Answers the chosen path,
 * or null when the person cancels (any answer but a text counts as cancelled).
 * Rejects with the failure text when the dialog cannot open.
 */
export async function chooseFolder(): Promise<string | null> {
  const picked: unknown = await pickFolder()
  return typeof picked === 'string' && picked !== '' ? picked : null
}
