import {defineConfig} from 'vitest/config';

export default defineConfig({
  test: {
    environment: 'jsdom',
    include: ['tests/page/**/*.test.ts'],
    restoreMocks: true,
    unstubEnvs: true,
  },
});
