// @vitest-environment node
import {mkdtempSync, readdirSync, readFileSync, rmSync} from 'node:fs';
import {tmpdir} from 'node:os';
import {join} from 'node:path';
import {fileURLToPath} from 'node:url';
import {build} from 'vite';
import {afterAll, beforeAll, describe, expect, it} from 'vitest';

// The unreachable page as the program embeds it. It is shown under the web
// app's address exactly when that address cannot be reached, so it must load
// nothing at all: no script, style sheet or drawing of its own as a file.
const root = fileURLToPath(new URL('../..', import.meta.url));
let outDir = '';
let html = '';

beforeAll(async () => {
  outDir = mkdtempSync(join(tmpdir(), 'quorvel-unreachable-'));
  await build({
    root,
    configFile: join(root, 'vite.config.ts'),
    mode: 'unreachable',
    logLevel: 'silent',
    build: {outDir, emptyOutDir: true},
  });
  html = readFileSync(join(outDir, 'unreachable.html'), 'utf8');
}, 60_000);

afterAll(() => {
  if (outDir) rmSync(outDir, {recursive: true, force: true});
});

describe('built unreachable page', () => {
  it('is one document', () => {
    expect(readdirSync(outDir)).toEqual(['unreachable.html']);
  });

  it('refers to nothing outside itself', () => {
    const addresses = [...html.matchAll(/\b(?:src|href)="([^"]*)"/g)].map((match) => match[1]);
    expect(addresses.length).toBeGreaterThan(0);
    expect(addresses.filter((address) => !address.startsWith('data:'))).toEqual([]);
    expect(html).not.toMatch(/<link\b/);
  });

  it('carries the sign-in style sheet, its script and the brand mark inside', () => {
    const style = html.match(/<style>([\s\S]*?)<\/style>/);
    expect(style).not.toBeNull();
    for (const rule of ['--board:', '.brand', '.btn', '.mark', '.unreachable__retry']) {
      expect(style![1]).toContain(rule);
    }
    expect(html).toMatch(/<script type="module">[\s\S]*unreachable-retry[\s\S]*<\/script>/);
    const mark = html.match(/<img class="mark" src="data:image\/svg\+xml,([^"]*)"/);
    expect(mark).not.toBeNull();
    expect(decodeURIComponent(mark![1])).toMatch(/aria-label=['"]Quorvel['"]/);
  });

  // The native side writes the failure's name over this one attribute.
  it('names the general failure exactly once, on the body', () => {
    expect(html.match(/data-reason="network"/g)).toHaveLength(1);
    expect(html).toMatch(/<body data-reason="network">/);
  });
});
