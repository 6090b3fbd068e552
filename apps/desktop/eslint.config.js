// The page's lint: the recommended JavaScript, TypeScript, React and hooks
// rules, run by `scripts/check` (`npm run lint`). A deliberate exception is
// disabled on its own line with the reason beside it.
import js from '@eslint/js';
import react from 'eslint-plugin-react';
import reactHooks from 'eslint-plugin-react-hooks';
import globals from 'globals';
import tseslint from 'typescript-eslint';

export default tseslint.config(
  { ignores: ['dist/**', 'node_modules/**'] },
  { files: ['src/**/*.{ts,tsx}', 'vite.config.ts', 'eslint.config.js'] },
  // The browser tests, the benchmark and the generators run in Node and hand
  // functions to the page (`page.evaluate`), so they see both sets of globals.
  {
    files: ['**/*.mjs'],
    languageOptions: { globals: { ...globals.node, ...globals.browser } },
  },
  js.configs.recommended,
  ...tseslint.configs.recommended,
  react.configs.flat.recommended,
  react.configs.flat['jsx-runtime'],
  // The hooks' own two rules. The plugin's newer rules judge code for the React
  // Compiler (no ref read or written while rendering, and so on), which this
  // page is not built with.
  {
    plugins: { 'react-hooks': reactHooks },
    rules: { 'react-hooks/rules-of-hooks': 'error', 'react-hooks/exhaustive-deps': 'warn' },
  },
  {
    settings: { react: { version: 'detect' } },
    linterOptions: { reportUnusedDisableDirectives: 'error' },
  },
);
