// Every file a comment names exists. A name is a token holding "/" and ending
// in a source file's extension (a ":<line>" after it is allowed); it is looked
// up from the repository's root, from the folder of the file the comment is
// in and the folders above it, and, in C++, from the include folders the
// CMake targets declare (a header named as an #include names it). Names
// with a pattern in them (`<family>`, `*`, `{a,b}`, `$DIR`), absolute ones
// (`/index.html`, a URL's path) and the build's outputs (`build/`, `dist/`,
// `node_modules/`) are not files of the tree and are left alone. Reads the
// files git tracks or would (not the ignored ones); prints each missing name
// with its file and line and exits 1 when there is one.
import { execFileSync } from 'node:child_process';
import { existsSync, readFileSync } from 'node:fs';
import { dirname, join } from 'node:path';

const root = execFileSync('git', ['rev-parse', '--show-toplevel'], { encoding: 'utf8' }).trim();
const listed = ['ls-files', '-z', '--cached', '--others', '--exclude-standard'];
const files = execFileSync('git', listed, { cwd: root, encoding: 'utf8' }).split('\0').filter(Boolean);

const extensions = 'cpp|cc|c|h|hpp|ts|tsx|js|mjs|cjs|css|html|json|jsonl|sh|cmake|sql|py|csv|txt';
const named = new RegExp(`^[\\w./@-]*/[\\w.@-]+\\.(?:${extensions})$`);
const slashStyle = /\.(cpp|cc|c|h|hpp|ts|tsx|js|mjs|cjs|css)$/;
const hashStyle = /(^|\/)(CMakeLists\.txt|[^/.]+|[^/]+\.(sh|cmake|py))$/;
const generated = /^(\.\.?\/)*(build|dist|node_modules)\//;

// The comments of a file as [line number, text] pairs.
function comments(path, text) {
  const found = [];
  if (slashStyle.test(path)) {
    // A "//" right after ":" is a URL's, not a comment's.
    for (const m of text.matchAll(/\/\*[\s\S]*?\*\/|(?<![:\\])\/\/[^\n]*/g)) {
      const first = text.slice(0, m.index).split('\n').length;
      m[0].split('\n').forEach((line, i) => found.push([first + i, line]));
    }
  } else if (hashStyle.test(path)) {
    text.split('\n').forEach((line, i) => {
      const at = line.search(/(^|\s)#/);
      if (at >= 0 && !line.startsWith('#!')) found.push([i + 1, line.slice(at)]);
    });
  }
  return found;
}

// `target_include_directories(... ${CMAKE_CURRENT_SOURCE_DIR}/src)` and the
// like, as folders from the root.
const includeFolders = new Set();
for (const path of files.filter((p) => /(^|\/)CMakeLists\.txt$/.test(p))) {
  const text = readFileSync(join(root, path), 'utf8');
  for (const call of text.matchAll(/target_include_directories\(([^)]*)\)/g)) {
    for (const m of call[1].matchAll(/\$\{(CMAKE_CURRENT_SOURCE_DIR|PROJECT_SOURCE_DIR)\}([\w/.-]*)/g)) {
      includeFolders.add(join(m[1] === 'PROJECT_SOURCE_DIR' ? '' : dirname(path), m[2]));
    }
  }
}

function folderAndAbove(folder) {
  const folders = [];
  for (let f = folder; f !== '.'; f = dirname(f)) folders.push(f);
  return [...folders, '.'];
}

const missing = [];
for (const path of files) {
  if (!slashStyle.test(path) && !hashStyle.test(path)) continue;
  if (!existsSync(join(root, path))) continue;
  const from = [...folderAndAbove(dirname(path)), ...(/\.(cpp|cc|c|h|hpp)$/.test(path) ? includeFolders : [])];
  for (const [line, text] of comments(path, readFileSync(join(root, path), 'utf8'))) {
    for (const raw of text.split(/[\s`'"(),;<>[\]]+/)) {
      const name = raw.replace(/:\d+$/, '').replace(/[.:]+$/, '');
      if (!named.test(name) || name.startsWith('/') || name.includes('//') || generated.test(name)) continue;
      if (from.some((folder) => existsSync(join(root, folder, name)))) continue;
      missing.push(`${path}:${line}: names ${name}, which is no file`);
    }
  }
}

if (missing.length) {
  console.error(missing.join('\n'));
  console.error(`comment paths: ${missing.length} missing; mend each name (a path from the repository's root, from the comment's folder or one above it, or as an #include names it), then run node scripts/checks/comment-paths.mjs`);
  process.exit(1);
}
