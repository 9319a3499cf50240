// @vitest-environment node
import {mkdtempSync, readdirSync, readFileSync, rmSync} from 'node:fs';
import {tmpdir} from 'node:os';
import {join} from 'node:path';
import {fileURLToPath} from 'node:url';
import {build} from 'vite';
import {afterAll, beforeAll, describe, expect, it} from 'vitest';

// The packaged page as the program embeds it: the build output, not the
// sources. The native side serves these files by exact path.
const root = fileURLToPath(new URL('../..', import.meta.url));
const API_URL = 'https://build.quorvel.test/api/desktop/v1';
let outDir = '';
let html = '';

function listFiles(dir: string, prefix = ''): string[] {
  return readdirSync(join(dir, prefix), {withFileTypes: true})
      .flatMap(
          (entry) => entry.isDirectory() ? listFiles(dir, join(prefix, entry.name)) :
                                           [join(prefix, entry.name)],
      );
}

beforeAll(async () => {
  outDir = mkdtempSync(join(tmpdir(), 'quorvel-page-'));
  process.env.VITE_QUORVEL_APP_URL = 'https://build.quorvel.test';
  process.env.VITE_QUORVEL_API_URL = API_URL;
  await build({
    root,
    configFile: join(root, 'vite.config.ts'),
    logLevel: 'silent',
    build: {outDir, emptyOutDir: true},
  });
  html = readFileSync(join(outDir, 'index.html'), 'utf8');
}, 60_000);

afterAll(() => {
  if (outDir) rmSync(outDir, {recursive: true, force: true});
});

describe('built page', () => {
  it('holds the document, one script, one style sheet and the two drawings', () => {
    const files = listFiles(outDir).sort();
    expect(files).toHaveLength(5);
    expect(files.filter((file) => /^assets\/index-[\w-]+\.js$/.test(file))).toHaveLength(1);
    expect(files.filter((file) => /^assets\/index-[\w-]+\.css$/.test(file))).toHaveLength(1);
    expect(files).toEqual(
        expect.arrayContaining(['favicon.svg', 'index.html', 'logo-stickman.svg']));
  });

  it('refers to its script and style sheet under /assets/ with crossorigin', () => {
    const scripts = [...html.matchAll(/<script\b[^>]*>/g)].map((match) => match[0]);
    const sheets = [...html.matchAll(/<link\b[^>]*rel="stylesheet"[^>]*>/g)]
                       .map((match) => match[0])
                       .filter((tag) => !tag.includes('fonts.googleapis.com'));
    expect(scripts).toHaveLength(1);
    expect(scripts[0])
        .toMatch(/^<script type="module" crossorigin src="\/assets\/index-[\w-]+\.js">$/);
    expect(sheets).toHaveLength(1);
    expect(sheets[0]).toMatch(/ crossorigin /);
    expect(sheets[0]).toMatch(/href="\/assets\/index-[\w-]+\.css"/);
    for (const file of listFiles(outDir).filter((name) => name.startsWith('assets/'))) {
      expect(html).toContain(`"/${file}"`);
    }
    // The style sheet closes the head, after the script.
    expect(html.indexOf(scripts[0])).toBeLessThan(html.indexOf(sheets[0]));
    expect(html.indexOf(sheets[0])).toBeLessThan(html.indexOf('</head>'));
  });

  it('keeps the drawings at their fixed addresses, unchanged', () => {
    expect(html.match(/"\/favicon\.svg"/g)).toHaveLength(4);
    expect(html.match(/"\/logo-stickman\.svg"/g)).toHaveLength(1);
    expect(html).not.toMatch(/data:image/);
    for (const name of ['favicon.svg', 'logo-stickman.svg']) {
      expect(readFileSync(join(outDir, name), 'utf8')).toBe(readFileSync(join(root, name), 'utf8'));
    }
  });

  it('compiles the build-time API address into the script', () => {
    const script = listFiles(outDir).find((file) => file.endsWith('.js'))!;
    expect(readFileSync(join(outDir, script), 'utf8')).toContain(API_URL);
  });
});
