/// <reference types="vite/client" />

interface ImportMetaEnv {
  readonly VITE_API_BASE?: string;
  readonly VITE_CAPTCHA_SCRIPT?: string;
  readonly VITE_CAPTCHA_SITE_KEY?: string;
  readonly VITE_ANALYTICS?: string;
  readonly VITE_ANALYTICS_HOST?: string;
  readonly VITE_ANALYTICS_TOKEN?: string;
}

interface ImportMeta {
  readonly env: ImportMetaEnv;
}
