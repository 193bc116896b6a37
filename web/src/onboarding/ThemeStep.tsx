import type { ThemeChoice } from '../lib/theme'
import { THEME_LABELS } from './walkthrough-text'

interface ThemeStepProps {
  theme: ThemeChoice
  onChoose: (choice: ThemeChoice) => void
}

/** The three looks; a choice shows at once. */
export function ThemeStep({ theme, onChoose }: ThemeStepProps) {
  return (
    <div className="walkthrough-step" data-step="theme">
      <div className="walkthrough-chips theme-choices" role="group" aria-label="theme">
        {THEME_LABELS.map(({ choice, label }) => (
          <button
            key={choice}
            className="walkthrough-chip theme-choice"
            data-theme-choice={choice}
            aria-pressed={choice === theme}
            onClick={() => onChoose(choice)}
          >
            <span className={`theme-swatch theme-swatch-${choice}`} aria-hidden="true" />
            {label}
          </button>
        ))}
      </div>
    </div>
  )
}
