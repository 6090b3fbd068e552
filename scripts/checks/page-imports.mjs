// The page's layers: `lib/` is the pure logic and the shared types below the
// door (`bridge.ts`), the frame, the components and the screens, so a file of
// `apps/desktop/src/lib/` imports no page file outside `lib/`; and no import
// circle joins the files of `apps/desktop/src`, type-only imports included.
// Reads the imports with TypeScript's own scanner; prints each fault and
// exits 1 when there is one.
import { existsSync, readFileSync, readdirSync, statSync } from 'node:fs';
import { createRequire } from 'node:module';
import { dirname, join, relative, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

const page = resolve(dirname(fileURLToPath(import.meta.url)), '../../apps/desktop');
const src = join(page, 'src');
const lib = join(src, 'lib');
const ts = createRequire(join(page, 'package.json'))('typescript');

function sources(folder) {
  return readdirSync(folder).flatMap((name) => {
    const path = join(folder, name);
    if (statSync(path).isDirectory()) return sources(path);
    return /\.tsx?$/.test(name) ? [path] : [];
  });
}

// The page file a relative import names (for `./x`: x.ts, x.tsx or the
// folder x's index file); null for a package.
function resolved(from, spec) {
  if (!spec.startsWith('.')) return null;
  const base = resolve(dirname(from), spec.replace(/\?.*$/, ''));
  const tried = [base, `${base}.ts`, `${base}.tsx`, join(base, 'index.ts'), join(base, 'index.tsx')];
  return tried.find((p) => existsSync(p) && statSync(p).isFile()) ?? null;
}

const files = sources(src);
const isSource = new Set(files);
const imports = new Map(
  files.map((file) => {
    const found = ts.preProcessFile(readFileSync(file, 'utf8'), true, true).importedFiles;
    return [file, [...new Set(found.map((f) => resolved(file, f.fileName)).filter((p) => isSource.has(p)))]];
  }),
);
const name = (p) => relative(src, p);

const faults = [];
for (const [file, targets] of imports) {
  if (!file.startsWith(lib + '/')) continue;
  for (const target of targets.filter((t) => !t.startsWith(lib + '/'))) {
    faults.push(`lib/ imports above itself: ${name(file)} imports ${name(target)}`);
  }
}

// Tarjan's strongly connected components; each with more than one file, or a
// file importing itself, holds a circle, printed as one path round it.
let counter = 0;
const index = new Map();
const low = new Map();
const stack = [];
const onStack = new Set();
const circles = [];
function connect(v) {
  index.set(v, counter);
  low.set(v, counter++);
  stack.push(v);
  onStack.add(v);
  for (const w of imports.get(v)) {
    if (!index.has(w)) {
      connect(w);
      low.set(v, Math.min(low.get(v), low.get(w)));
    } else if (onStack.has(w)) {
      low.set(v, Math.min(low.get(v), index.get(w)));
    }
  }
  if (low.get(v) !== index.get(v)) return;
  const component = new Set();
  let w;
  do {
    w = stack.pop();
    onStack.delete(w);
    component.add(w);
  } while (w !== v);
  if (component.size > 1 || imports.get(v).includes(v)) circles.push(circleThrough(v, component));
}
// The shortest way from v back to v inside its component.
function circleThrough(v, component) {
  const before = new Map();
  const queue = [v];
  while (queue.length) {
    const at = queue.shift();
    for (const w of imports.get(at).filter((t) => component.has(t))) {
      if (w === v) {
        const way = [];
        for (let p = at; p !== v; p = before.get(p)) way.unshift(p);
        return { size: component.size, path: [v, ...way, v] };
      }
      if (!before.has(w)) {
        before.set(w, at);
        queue.push(w);
      }
    }
  }
  return { size: 1, path: [v, v] };
}
for (const file of files) if (!index.has(file)) connect(file);
for (const { size, path } of circles) {
  faults.push(`import circle among ${size} files, one way round: ${path.map(name).join(' → ')}`);
}

if (faults.length) {
  console.error(faults.join('\n'));
  console.error(
    `page imports: ${faults.length} faults; move what both sides need (a shared type, a pure helper) down into lib/ ` +
      '(a type into lib/types.ts or a file of its own there), import it from there, then run node scripts/checks/page-imports.mjs',
  );
  process.exit(1);
}
