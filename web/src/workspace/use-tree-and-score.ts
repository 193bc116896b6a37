import { useEffect, useRef, useState } from 'react'
import type { ScoreResult } from '../lib/score'
import type { TreeListing } from '../lib/tree'
import { createScanner } from './scanner'

/** The tree of a repository and its score, and the way to read both again. */
export interface TreeAndScore {
  listing: TreeListing | null
  scanError: string | null
  score: ScoreResult | null
  scoreError: string | null
  scoring: boolean
  /** Lists the tree (from scratch when fresh), then scores it. */
  scan: (fresh: boolean) => Promise<void>
}

export function useTreeAndScore(path: string): TreeAndScore {
  const [listing, setListing] = useState<TreeListing | null>(null)
  const [scanError, setScanError] = useState<string | null>(null)
  const [score, setScore] = useState<ScoreResult | null>(null)
  const [scoreError, setScoreError] = useState<string | null>(null)
  const [scoring, setScoring] = useState(false)
  const live = useRef(true)
  // One scanner for the workspace's life: it holds what late answers are judged by.
  const [scan] = useState(() =>
    createScanner(path, {
      listed(tree) {
        if (!live.current) return
        setListing(tree)
        setScanError(null)
        setScoring(true)
      },
      scanFailed: (error) => live.current && setScanError(error),
      scored(result) {
        if (!live.current) return
        setScore(result)
        setScoreError(null)
      },
      scoreFailed: (error) => live.current && setScoreError(error),
      scoringEnded: () => live.current && setScoring(false),
    }),
  )

  useEffect(() => {
    live.current = true
    return () => {
      live.current = false
    }
  }, [])

  return { listing, scanError, score, scoreError, scoring, scan }
}
