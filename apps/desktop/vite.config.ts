import { defineConfig } from 'vitest/config';
import react from '@vitejs/plugin-react';

// The desktop shell serves dist/ from memory under a policy that forbids inline
// scripts and data: URLs, so every asset is emitted as its own file and the page
// refers to them by relative paths.
export default defineConfig({
  base: './',
  plugins: [react()],
  build: {
    outDir: 'dist',
    emptyOutDir: true,
    assetsInlineLimit: 0,
    modulePreload: { polyfill: false },
    cssCodeSplit: false,
    // The page is one script by design, read from memory by the shell rather
    // than over a network, so its size is no loading concern.
    chunkSizeWarningLimit: 1024,
    rollupOptions: {
      output: {
        // One script and one style sheet, both named for the page.
        assetFileNames: (asset) =>
          asset.names?.some((n) => n.endsWith('.css')) ? 'assets/index-[hash][extname]' : 'assets/[name]-[hash][extname]',
      },
    },
  },
  server: { host: 'localhost', port: 5173, strictPort: true },
  test: {
    include: ['src/**/*.test.ts'],
    environment: 'node',
  },
});
