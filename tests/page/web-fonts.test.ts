import {beforeEach, describe, expect, it} from 'vitest';

import {applyWebFontsOnceLoaded} from '../../src/web-fonts';

import {loadDocument} from './fixture';

const webFonts = () =>
    document.head.querySelector<HTMLLinkElement>('link[href^="https://fonts.googleapis.com/"]')!;

describe('web fonts', () => {
  beforeEach(() => loadDocument());

  it('are asked for under a medium that does not hold up the page script', () => {
    expect(webFonts().media).toBe('print');
    expect(webFonts().hasAttribute('data-web-fonts')).toBe(true);
  });

  it('apply to every medium once their style sheet has loaded', () => {
    applyWebFontsOnceLoaded(document);
    expect(webFonts().media).toBe('print');
    webFonts().dispatchEvent(new Event('load'));
    expect(webFonts().media).toBe('all');
  });

  it('apply at once when the style sheet loaded before the script ran', () => {
    Object.defineProperty(webFonts(), 'sheet', {value: {}, configurable: true});
    applyWebFontsOnceLoaded(document);
    expect(webFonts().media).toBe('all');
  });

  it('stay out of the page when their style sheet cannot be loaded', () => {
    applyWebFontsOnceLoaded(document);
    webFonts().dispatchEvent(new Event('error'));
    expect(webFonts().media).toBe('print');
  });
});
