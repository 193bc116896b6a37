import { STEPS, type Step } from './walkthrough'

/** Four dashes: those done, the one shown, those to come. */
export function StepDashes({ step }: { step: Step }) {
  const at = STEPS.indexOf(step)
  return (
    <ol className="walkthrough-dashes" aria-hidden="true">
      {STEPS.map((name, index) => (
        <li key={name} className={index < at ? 'dash-done' : index === at ? 'dash-current' : 'dash-ahead'} />
      ))}
    </ol>
  )
}
