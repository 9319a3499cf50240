import {beforeEach, describe, expect, it, vi} from 'vitest';

import unreachableHtml from '../../unreachable.html?raw';
import pageHtml from '../../index.html?raw';
import {reasonText, startUnreachablePage, STOPPED, WEB_FONTS} from '../../src/unreachable-page';
import {byId, loadDocument} from './fixture';

const GENERAL = 'Quorvel can’t be reached right now.';

// The page as the native side hands it over: the shipped document with the
// reason it names written into the body.
function openPage(reason?: string) {
  loadDocument(unreachableHtml);
  if (reason === undefined) {
    delete document.body.dataset.reason;
  } else {
    document.body.dataset.reason = reason;
  }
  const reload = vi.fn();
  startUnreachablePage(document, reload);
  return reload;
}

describe('unreachable page as loaded', () => {
  beforeEach(() => loadDocument(unreachableHtml));

  it('shows the brand mark, the heading and a "Try again" button in the sign-in look', () => {
    const mark = document.querySelector<HTMLImageElement>('#app.shell section.panel img.mark')!;
    expect(mark.getAttribute('src')).toBe('/favicon.svg');
    expect(mark.getAttribute('alt')).toBe('');
    expect(document.querySelector('h1')!.textContent).toBe('Couldn’t reach Quorvel');
    expect(document.querySelector('h1')!.className).toBe('brand brand--sm');
    const retry = byId<HTMLButtonElement>('unreachable-retry');
    expect(retry.getAttribute('type')).toBe('button');
    expect(retry.textContent!.trim()).toBe('Try again');
    expect(retry.classList.contains('btn')).toBe(true);
    expect(document.title).toBe('Quorvel');
  });

  it('names the general failure until the native side says more', () => {
    expect(document.body.dataset.reason).toBe('network');
    expect(document.body.outerHTML.match(/data-reason="network"/g)).toHaveLength(1);
  });

  // Nothing in the head may wait for the network: the network may be what is
  // down, and a style sheet there would hold back the script.
  it('asks for the sign-in page’s web fonts only once it runs', () => {
    expect(document.head.querySelectorAll('link')).toHaveLength(0);
    expect(pageHtml).toContain(`href="${WEB_FONTS}"`);
    startUnreachablePage(document, vi.fn());
    const links = [...document.head.querySelectorAll<HTMLLinkElement>('link')];
    expect(links.map((link) => [link.rel, link.href])).toEqual([['stylesheet', WEB_FONTS]]);
  });

  it('offers no link and no form: nothing on it can proceed past a failed check', () => {
    expect(document.querySelectorAll('a, form, input')).toHaveLength(0);
    expect(document.querySelectorAll('button')).toHaveLength(1);
  });
});

describe('unreachable page reason line', () => {
  it.each([
    ['offline', 'Your computer isn’t connected to the internet.'],
    ['unresolved', 'Quorvel’s address couldn’t be found. Check your internet connection.'],
    ['refused', 'Quorvel isn’t accepting connections right now.'],
    ['reset', 'The connection to Quorvel was interrupted.'],
    ['timeout', 'Quorvel took too long to answer.'],
    [
      'certificate',
      'Quorvel’s security certificate couldn’t be verified, so the connection was stopped to keep your account safe.',
    ],
    ['network', GENERAL],
    // Unknown names, inherited member names and no name at all read as the
    // general failure, never as "undefined" or a function's source.
    ['something-new', GENERAL],
    ['constructor', GENERAL],
    ['__proto__', GENERAL],
    ['', GENERAL],
    [undefined, GENERAL],
  ])('data-reason=%j shows %j', (reason, text) => {
    openPage(reason);
    expect(byId('unreachable-reason').textContent).toBe(text);
    expect(reasonText(reason)).toBe(text);
  });

  it('never puts the attribute\'s own text, markup or not, on the page', () => {
    expect(reasonText('<b>refused</b>')).toBe(GENERAL);
    openPage('<b>refused</b>');
    const line = byId('unreachable-reason');
    expect(line.textContent).toBe(GENERAL);
    expect(line.children).toHaveLength(0);
  });
});

describe('unreachable page "Try again"', () => {
  it('reloads the failed address once and says it is trying', () => {
    const reload = openPage('refused');
    const retry = byId<HTMLButtonElement>('unreachable-retry');
    expect(reload).not.toHaveBeenCalled();
    retry.click();
    expect(reload).toHaveBeenCalledTimes(1);
    expect(retry.disabled).toBe(true);
    expect(retry.textContent).toBe('Trying…');
    // One load at a time: further clicks start nothing until the page is replaced.
    retry.click();
    retry.click();
    expect(reload).toHaveBeenCalledTimes(1);
  });

  it.each(['unreachable-heading', 'unreachable-reason', 'unreachable-retry'])(
      'stops at start without #%s', (id) => {
    loadDocument(unreachableHtml);
    byId(id).remove();
    expect(() => startUnreachablePage(document, vi.fn())).toThrow(`Missing #${id}`);
  });
});

// The same document for a window whose web content ended twice in a row.
describe('stopped page', () => {
  it('says Quorvel stopped working, in one plain line, with "Reload"', () => {
    openPage('stopped');
    expect(document.querySelector('h1')!.textContent).toBe('Quorvel stopped working');
    expect(byId('unreachable-reason').textContent).toBe(STOPPED.line);
    expect(byId('unreachable-reason').children).toHaveLength(0);
    expect(byId('unreachable-retry').textContent).toBe('Reload');
    expect(document.querySelectorAll('button')).toHaveLength(1);
    expect(document.querySelector('.mark')).not.toBeNull();
  });

  it('reloads once and says it is reloading', () => {
    const reload = openPage('stopped');
    const button = byId<HTMLButtonElement>('unreachable-retry');
    button.click();
    button.click();
    expect(reload).toHaveBeenCalledTimes(1);
    expect(button.disabled).toBe(true);
    expect(button.textContent).toBe('Reloading…');
  });

  it.each(['refused', 'network', 'STOPPED', 'stopped '])(
      'data-reason=%j keeps the unreachable page\'s heading', (reason) => {
        openPage(reason);
        expect(document.querySelector('h1')!.textContent).toBe('Couldn’t reach Quorvel');
        expect(byId('unreachable-retry').textContent!.trim()).toBe('Try again');
      });
});
