import {beforeEach, describe, expect, it} from 'vitest';

import {byId, loadDocument, visiblePanel} from './fixture';

// The document as shipped, before any script runs: what the script, the
// style sheet and the native side's tests rely on.
describe('document as loaded', () => {
  beforeEach(() => loadDocument());

  it('shows the boot panel only, with the panels in order', () => {
    const panels = [...document.querySelectorAll<HTMLElement>('#app.shell > section.panel')];
    expect(panels.map((panel) => panel.dataset.panel)).toEqual(['boot', 'home', 'code', 'enter']);
    expect(visiblePanel()).toBe('boot');
    expect(byId('boot-status').textContent).toBe('Starting…');
    expect(document.title).toBe('Quorvel');
  });

  it('keeps every error paragraph empty and hidden, and the enter buttons hidden', () => {
    for (const id of ['email-error', 'code-error', 'enter-error']) {
      expect(byId(id).hidden, id).toBe(true);
      expect(byId(id).textContent, id).toBe('');
    }
    expect(byId('enter-retry').className).toBe('btn btn--ghost is-hidden');
    expect(byId('enter-signout').className).toBe('link is-hidden');
  });

  // A button without an explicit type submits its form: "Send a new code"
  // must never submit the code.
  it.each([
    ['email-submit', 'submit', 'Continue'],
    ['code-submit', 'submit', 'Enter the sprint'],
    ['code-resend', 'button', 'Send a new code'],
    ['code-back', 'button', 'Different email'],
    ['enter-retry', 'button', 'Try again'],
    ['enter-signout', 'button', 'Sign out'],
  ])('#%s is a %s button reading %j', (id, kind, text) => {
    const button = byId<HTMLButtonElement>(id);
    expect(button.getAttribute('type')).toBe(kind);
    expect(button.textContent).toBe(text);
  });

  it.each([
    ['email-input', 'type', 'email'],
    ['email-input', 'name', 'email'],
    ['email-input', 'autocomplete', 'email'],
    ['email-input', 'required', ''],
    ['code-input', 'type', 'text'],
    ['code-input', 'name', 'code'],
    ['code-input', 'inputmode', 'numeric'],
    ['code-input', 'autocomplete', 'one-time-code'],
    ['code-input', 'maxlength', '6'],
    ['code-input', 'pattern', '[0-9]{6}'],
    ['code-input', 'placeholder', '\u2022'.repeat(6)],
    ['code-input', 'required', ''],
  ])('#%s has %s=%j', (id, attribute, value) => {
    expect(byId(id).getAttribute(attribute)).toBe(value);
  });

  it('uses the exact typographic characters in its fixed texts', () => {
    const text = document.body.textContent ?? '';
    for (const phrase
             of ['Your sprint, in a native window. Sign in to continue.',
                 'We\u2019ll send a 6-digit code. New or existing \u2014 same path.',
                 'Opening your sprint\u2026',
                 'Check your email',
                 'Enter the code',
    ]) {
      expect(text).toContain(phrase);
    }
    expect(text).not.toMatch(/'|\.\.\./);
    expect(byId('code-email-label').parentElement?.textContent).toBe('Sent to ');
  });

  it('orders the head as the web view expects', () => {
    const head = [...document.head.children].map(
        (node) => [node.tagName.toLowerCase(),
                   node.getAttribute('rel') ?? node.getAttribute('type') ?? '']
                      .join(' '),
    );
    expect(head).toEqual([
      'meta ',
      'link icon',
      'meta ',
      'title ',
      'template ',
      'script module',
    ]);
    // The web fonts' links wait, inert, in the template until the content is shown.
    const held = document.querySelector<HTMLTemplateElement>('template#web-fonts')!.content;
    expect([...held.children].map((node) => node.getAttribute('rel')))
        .toEqual(['preconnect', 'preconnect', 'stylesheet']);
    const [styleHost, fontHost] = held.querySelectorAll('link[rel="preconnect"]');
    expect(styleHost.hasAttribute('crossorigin')).toBe(false);
    expect(fontHost.hasAttribute('crossorigin')).toBe(true);
    const fonts = held.querySelector('link[rel="stylesheet"]')?.getAttribute('href');
    expect(new URL(fonts ?? '').search)
        .toBe(
            '?family=Bricolage+Grotesque:opsz,wght@12..96,400..800&family=Caveat:wght@400..700' +
                '&family=Instrument+Sans:wght@400..700&display=swap',
        );
  });
});
