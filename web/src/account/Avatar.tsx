import { useState } from 'react'
import type { Identity } from '../lib/account'
import { initials } from './account-text'
import { avatarSource } from './avatar-source'

interface AvatarProps {
  identity: Identity | null
  /** Width and height in pixels. */
  size: number
}

/** The account's picture, or its initials (else a plain mark) when there is none or it fails to load. */
export function Avatar({ identity, size }: AvatarProps) {
  // Remembers which address failed, so that a new address gets its own chance.
  const [failed, setFailed] = useState<string | null>(null)
  return <AvatarFace identity={identity} size={size} failed={failed} onFailed={setFailed} />
}

interface AvatarFaceProps extends AvatarProps {
  /** The address that failed to load, if any. */
  failed: string | null
  onFailed: (source: string) => void
}

/** Avatar without its memory of failures. */
export function AvatarFace({ identity, size, failed, onFailed }: AvatarFaceProps) {
  const source = avatarSource(identity?.avatar)
  if (source !== null && source !== failed) {
    // Lazy, so that no renderer hoists the address into a preload link: it belongs to this img alone.
    return (
      <img
        className="avatar"
        src={source}
        width={size}
        height={size}
        alt=""
        loading="lazy"
        referrerPolicy="no-referrer"
        draggable={false}
        onError={() => onFailed(source)}
      />
    )
  }
  const letters = initials(identity)
  return (
    <span className="avatar avatar-fallback" style={{ width: size, height: size, fontSize: Math.round(size * 0.42) }} aria-hidden="true">
      {letters || <PlainMark />}
    </span>
  )
}

// A head and shoulders, drawn here so that nothing is fetched for it.
function PlainMark() {
  return (
    <svg className="avatar-mark" viewBox="0 0 16 16" width="60%" height="60%" fill="currentColor" aria-hidden="true">
      <circle cx="8" cy="5.5" r="3" />
      <path d="M2.5 15c0-3.2 2.5-5.5 5.5-5.5s5.5 2.3 5.5 5.5z" />
    </svg>
  )
}
