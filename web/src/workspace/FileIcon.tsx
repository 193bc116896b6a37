import images from 'virtual:file-icons'
import { fileIcon } from './file-icons'

/** The file-type icon of a name; where the set has one for light grounds, the theme picks. */
export function FileIcon({ name }: { name: string }) {
  const [forDark, forLight] = fileIcon(name)
  if (!forLight) return <img className="file-icon" src={images[forDark]} alt="" />
  return (
    <>
      <img className="file-icon for-dark" src={images[forDark]} alt="" />
      <img className="file-icon for-light" src={images[forLight]} alt="" />
    </>
  )
}
