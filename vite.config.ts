import {defineConfig} from 'vite';

// The two drawings live beside index.html and are referred to by fixed
// addresses (/favicon.svg, /logo-stickman.svg): the native side and the page's
// icon link expect those names, so they are written to the output root under
// their own names instead of hashed names under assets/.
const FIXED_NAMES = new Set(['favicon.svg', 'logo-stickman.svg']);

function isFixed(name: string|undefined): boolean {
  return name !== undefined && FIXED_NAMES.has(name.split(/[\\/]/).pop() ?? '');
}

export default defineConfig({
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
});
