import {beforeEach, describe, expect, it} from 'vitest';

import {addWebFonts} from '../../src/web-fonts';

import {loadDocument} from './fixture';

const FONT_SERVICES = 'link[href^="https://fonts.g"]';
const webFonts = () =>
    document.head.querySelector<HTMLLinkElement>('link[href^="https://fonts.googleapis.com/css2"]')!;

describe('web fonts', () => {
  beforeEach(() => loadDocument());

  it('ask nothing of their service while the document is only loaded', () => {
    expect(document.querySelectorAll(FONT_SERVICES)).toHaveLength(0);
  });

  it('come into the head once, in the template\'s place, under a medium that holds nothing up',
     () => {
       const next = document.querySelector('template#web-fonts')!.nextElementSibling;
       addWebFonts(document);
       addWebFonts(document);
       const links = [...document.head.querySelectorAll(FONT_SERVICES)];
       expect(links.map((link) => link.getAttribute('rel')))
           .toEqual(['preconnect', 'preconnect', 'stylesheet']);
       expect(links[2].nextElementSibling).toBe(next);
       expect(document.querySelector('template#web-fonts')).toBeNull();
       expect(webFonts().media).toBe('print');
     });

  it('apply to every medium once their style sheet has loaded', () => {
    addWebFonts(document);
    webFonts().dispatchEvent(new Event('load'));
    expect(webFonts().media).toBe('all');
  });

  it('stay out of the page when their style sheet cannot be loaded', () => {
    addWebFonts(document);
    webFonts().dispatchEvent(new Event('error'));
    expect(webFonts().media).toBe('print');
  });
});
