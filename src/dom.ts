export type PanelName = 'boot'|'home'|'code'|'enter';

export interface PageElements {
  app: HTMLElement;
  bootStatus: HTMLElement;
  emailForm: HTMLFormElement;
  emailInput: HTMLInputElement;
  emailError: HTMLElement;
  emailSubmit: HTMLButtonElement;
  codeEmailLabel: HTMLElement;
  codeForm: HTMLFormElement;
  codeInput: HTMLInputElement;
  codeError: HTMLElement;
  codeSubmit: HTMLButtonElement;
  codeResend: HTMLButtonElement;
  codeBack: HTMLButtonElement;
  enterStatus: HTMLElement;
  enterError: HTMLElement;
  enterRetry: HTMLButtonElement;
  enterSignout: HTMLButtonElement;
}

// Elements are looked up once, up front: a page that lacks one of them is a
// broken build, and failing at once with the id beats a flow that breaks
// halfway through.
export function requireElement<T extends HTMLElement>(doc: Document, id: string): T {
  const element = doc.getElementById(id);
  if (!element) throw new Error(`Missing #${id}`);
  return element as T;
}

export function findElements(doc: Document): PageElements {
  const need = <T extends HTMLElement>(id: string): T => requireElement<T>(doc, id);
  return {
    app: need('app'),
    bootStatus: need('boot-status'),
    emailForm: need('email-form'),
    emailInput: need('email-input'),
    emailError: need('email-error'),
    emailSubmit: need('email-submit'),
    codeEmailLabel: need('code-email-label'),
    codeForm: need('code-form'),
    codeInput: need('code-input'),
    codeError: need('code-error'),
    codeSubmit: need('code-submit'),
    codeResend: need('code-resend'),
    codeBack: need('code-back'),
    enterStatus: need('enter-status'),
    enterError: need('enter-error'),
    enterRetry: need('enter-retry'),
    enterSignout: need('enter-signout'),
  };
}

export function showPanel(doc: Document, name: PanelName): void {
  for (const panel of doc.querySelectorAll<HTMLElement>('[data-panel]')) {
    panel.classList.toggle('is-hidden', panel.dataset.panel !== name);
  }
}

// Texts always go in as plain text: they come from the service and must never
// be read as markup.
export function showError(element: HTMLElement, text: string): void {
  element.hidden = false;
  element.textContent = text;
}

export function clearError(element: HTMLElement): void {
  element.hidden = true;
  element.textContent = '';
}
