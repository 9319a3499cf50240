import {defineConfig, type Plugin, type UserConfig} from 'vite';

// The two drawings live beside index.html and are referred to by fixed
// addresses (/favicon.svg, /logo-stickman.svg): the native side and the page's
// icon link expect those names, so they are written to the output root under
// their own names instead of hashed names under assets/.
const FIXED_NAMES = new Set(['favicon.svg', 'logo-stickman.svg']);

function isFixed(name: string|undefined): boolean {
  return name !== undefined && FIXED_NAMES.has(name.split(/[\\/]/).pop() ?? '');
}

// The sign-in page, served by the program under its packaged origin.
const signInPage: UserConfig = {
  publicDir: false,
  build: {
    outDir: 'dist',
    emptyOutDir: true,
    // The page ships inside the program, so keep it to the script itself: no
    // preload helper, no inlined data URIs for the drawings.
    modulePreload: {polyfill: false},
    assetsInlineLimit: (file) => (isFixed(file) ? false : undefined),
    rollupOptions: {
      output: {
        assetFileNames: (asset) => isFixed(asset.names?.[0] ?? asset.name) ?
            '[name][extname]' :
            'assets/[name]-[hash][extname]',
      },
    },
  },
};

// Text placed inside an inline element must not close it early.
function inlineSafe(code: string, tag: 'script'|'style'): string {
  return code.replace(new RegExp(`</(${tag})`, 'gi'), '<\\/$1');
}

// Folds the script and the style sheet into the document: the page is shown
// under the web app's address when that cannot be reached, so it can load
// nothing, not even from the program.
function singleDocument(): Plugin {
  return {
    name: 'quorvel-single-document',
    enforce: 'post',
    generateBundle(_options, bundle) {
      const page = Object.values(bundle).find((file) => file.fileName.endsWith('.html'));
      if (!page || page.type !== 'asset') this.error('the build has no document');
      let html = String(page.source);
      for (const [name, file] of Object.entries(bundle)) {
        if (file === page) continue;
        const address = `/${file.fileName}`;
        if (file.type === 'chunk') {
          const tag = new RegExp(`<script type="module" crossorigin src="${address}"></script>`);
          if (!tag.test(html)) this.error(`${address} is not the document's script`);
          html = html.replace(tag, () => `<script type="module">${inlineSafe(file.code, 'script')}</script>`);
        } else if (file.fileName.endsWith('.css')) {
          const tag = new RegExp(`<link rel="stylesheet" crossorigin href="${address}">`);
          if (!tag.test(html)) this.error(`${address} is not the document's style sheet`);
          html = html.replace(tag, () => `<style>${inlineSafe(String(file.source), 'style')}</style>`);
        } else {
          this.error(`${address} would be a separate file`);
        }
        delete bundle[name];
      }
      page.source = html;
    },
  };
}

// The page shown when the web app cannot load: one self-contained document.
const unreachablePage: UserConfig = {
  publicDir: false,
  build: {
    outDir: 'dist-unreachable',
    emptyOutDir: true,
    modulePreload: {polyfill: false},
    assetsInlineLimit: () => true,
    rollupOptions: {input: 'unreachable.html'},
  },
  plugins: [singleDocument()],
};

export default defineConfig(({mode}) => (mode === 'unreachable' ? unreachablePage : signInPage));
