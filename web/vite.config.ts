/// <reference types="vitest/config" />
import { defineConfig } from 'vite'
import react from '@vitejs/plugin-react'
import { fileIcons } from './file-icons-plugin.ts'
import { ICON_NAMES } from './src/workspace/file-icons.ts'

export default defineConfig({
  // The app serves the page from tevo://app/, so asset URLs must not assume a host root.
  base: './',
  plugins: [react(), fileIcons(ICON_NAMES)],
  build: {
    // The native side serves the checkout's out/; CMake overrides this with --outDir.
    outDir: '../out',
    emptyOutDir: true,
    // The code viewer is one chunk of about 3 MB, loaded when the first file opens.
    chunkSizeWarningLimit: 4000,
  },
  server: {
    port: 1420,
    strictPort: true,
  },
  test: {
    // The colour tokens are read as text by their test; other stylesheets stay out of tests.
    css: { include: /tokens\.css/ },
    // One module graph for all test files: a fresh one per file spent 25 of 28 s starting
    // workers and importing React again (3 s in all this way, and the same in any order).
    isolate: false,
  },
})
