import { invoke } from '../host'

export interface Finding {
  file: string
  /** 1-based; 0 when the finding has no line. */
  line: number
  /** Start and end columns, counted from 0. */
  col?: [number, number]
  what: string
}

/** One rule's charge in a report. */
export interface RuleResult {
  rule: string
  category: string
  deducted: number
  capped: boolean
  describes: string
  remedy: string
  total_findings: number
  /** The first findings only; total_findings counts them all. */
  findings: Finding[]
}

export interface Report {
  scores?: Record<string, number>
  scan?: { files: number; lines: number; tevo: string }
  rules?: RuleResult[]
  /** The files the report could not take in, by path. */
  left_out?: { path: string; reason: string }[]
  /** Each item of a file taken in that a syntax error cut short: line 1-based, column from 0. */
  partly_read?: { path: string; line: number; column: number; item: string }[]
}

/** A score of one tree, as `score_tree` answers it. */
export interface ScoreResult {
  /** The tree identity it was computed for. */
  id: string
  report: Report
  ms: number
  /** True when the native side reused its last result. */
  cached: boolean
  /** Where the rules came from; null for the built-in defaults. */
  rules: string | null
}

/** Scores the tree listed under `id`. Rejects with the failure text; outside the app with the reason. */
export function scoreTree(path: string, id: string): Promise<ScoreResult> {
  return invoke<ScoreResult>('score_tree', { path, id })
}
