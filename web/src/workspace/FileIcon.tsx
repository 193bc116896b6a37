import { fileKind, KIND_MARKS } from './file-kind'

/** A small neutral mark for the kind of file a name is. */
export function FileIcon({ name }: { name: string }) {
  const kind = fileKind(name)
  return (
    <span className={`file-icon kind-${kind}`} aria-hidden="true">
      {KIND_MARKS[kind]}
    </span>
  )
}
