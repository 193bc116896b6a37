import { AgentsStep } from './AgentsStep'
import { FilesStep } from './FilesStep'
import { languageFor } from './languages'
import { LanguageStep } from './LanguageStep'
import { StepDashes } from './StepDashes'
import { ThemeStep } from './ThemeStep'
import { STEPS, type Walkthrough, type WalkState } from './walkthrough'
import { BACK, DONE, LOADING, NEXT, stepCounter, TITLES } from './walkthrough-text'
import './walkthrough.css'

export type WalkActions = Pick<Walkthrough, 'chooseLanguage' | 'chooseTheme' | 'toggleAgent' | 'next' | 'back'>

/** One step of the walk-through: counter, title, body, the buttons and the dashes. */
export function WalkthroughView({ state, walk }: { state: WalkState; walk: WalkActions }) {
  const index = STEPS.indexOf(state.step)
  const last = index === STEPS.length - 1
  const busy = state.busy !== null
  return (
    <section id="walkthrough" className="walkthrough">
      <p className="walkthrough-counter">{stepCounter(state.step)}</p>
      <StepTitle state={state} />
      <div className="walkthrough-body">
        <StepBody state={state} walk={walk} />
      </div>
      <div className="walkthrough-actions">
        {index > 0 && (
          <button id="walkthrough-back" className="plain-button walkthrough-back" disabled={busy} onClick={walk.back}>
            {BACK}
          </button>
        )}
        <button
          id={last ? 'walkthrough-finish' : 'walkthrough-next'}
          className="primary-button walkthrough-primary"
          disabled={busy || (state.step === 'agents' && state.agents === null)}
          onClick={() => void walk.next()}
        >
          {state.busy === 'registering' ? LOADING : last ? DONE : NEXT}
        </button>
      </div>
      <StepDashes step={state.step} />
    </section>
  )
}

function StepTitle({ state }: { state: WalkState }) {
  if (state.step !== 'language') return <h1 className="walkthrough-title">{TITLES[state.step]}</h1>
  const language = languageFor(state.settings.language)
  return (
    <h1 className="walkthrough-title walkthrough-greeting" lang={language.code} dir={language.rtl ? 'rtl' : undefined}>
      {language.greeting}
    </h1>
  )
}

function StepBody({ state, walk }: { state: WalkState; walk: WalkActions }) {
  switch (state.step) {
    case 'language':
      return <LanguageStep language={state.settings.language} onChoose={walk.chooseLanguage} />
    case 'theme':
      return <ThemeStep theme={state.settings.theme} onChoose={walk.chooseTheme} />
    case 'agents':
      return <AgentsStep state={state} onToggle={walk.toggleAgent} />
    case 'files':
      return <FilesStep configHome={state.configHome} />
  }
}
