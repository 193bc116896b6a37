import { useCallback, useEffect, useRef, useState } from 'react'
import { rememberScore } from '../lib/projects'
import { scoreTree, type ScoreResult } from '../lib/score'
import { scanTree, type TreeListing } from '../lib/tree'
import { replacesHeld } from './late-answer'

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
  // Read by answers that arrive later than the render that asked for them.
  const listedId = useRef<string | undefined>(undefined)
  const held = useRef<ScoreResult | null>(null)
  const live = useRef(true)

  useEffect(() => {
    live.current = true
    return () => {
      live.current = false
    }
  }, [])

  const scan = useCallback(
    async (fresh: boolean) => {
      let tree: TreeListing
      try {
        tree = await scanTree(path, fresh)
      } catch (error) {
        if (live.current) setScanError(String(error))
        return
      }
      if (!live.current) return
      listedId.current = tree.id
      setListing(tree)
      setScanError(null)
      setScoring(true)
      try {
        const result = await scoreTree(path, tree.id)
        if (!live.current) return
        setScoreError(null)
        if (!replacesHeld(held.current, result, listedId.current)) return
        held.current = result
        setScore(result)
        if (result.report.scores) rememberScore(path, result.report.scores).catch(() => {})
      } catch (error) {
        if (live.current) setScoreError(String(error))
      } finally {
        if (live.current) setScoring(false)
      }
    },
    [path],
  )

  return { listing, scanError, score, scoreError, scoring, scan }
}
