import { LANGUAGES, languageFor } from './languages'
import { RingsAside } from './RingsAside'

interface LanguageStepProps {
  language: string
  onChoose: (code: string) => void
}

/** The introduction in the chosen language and a chip for every language. */
export function LanguageStep({ language, onChoose }: LanguageStepProps) {
  const chosen = languageFor(language)
  return (
    <div className="walkthrough-step language-step" data-step="language">
      <div className="language-text">
        <p className="walkthrough-introduction" lang={chosen.code} dir={chosen.rtl ? 'rtl' : undefined}>
          {chosen.introduction}
        </p>
        <div className="walkthrough-chips" role="group" aria-label="language">
          {LANGUAGES.map((entry) => (
            <button
              key={entry.code}
              className="walkthrough-chip"
              data-language={entry.code}
              lang={entry.code}
              dir={entry.rtl ? 'rtl' : undefined}
              aria-pressed={entry.code === chosen.code}
              onClick={() => onChoose(entry.code)}
            >
              {entry.name}
            </button>
          ))}
        </div>
      </div>
      <RingsAside />
    </div>
  )
}
