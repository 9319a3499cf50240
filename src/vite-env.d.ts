/// <reference types="vite/client" />

interface ImportMetaEnv {
  readonly VITE_QUORVEL_APP_URL?: string;
  readonly VITE_QUORVEL_API_URL?: string;
}

interface ImportMeta {
  readonly env: ImportMetaEnv;
}
