// The page the window shows in place of the web app when it could not be
// loaded. It is shown under the web app's own address, so reloading loads the
// web app again; it has no bridge and asks the native side for nothing. The
// native side names the reason in the body's data-reason attribute.
//
// The same document, with data-reason "stopped", is the page a window shows
// when its web content ended twice in a row (under the address it showed, the
// sign-in page's or the web app's): the heading, the line and the button then
// say so, and the button reloads that address.

import {requireElement} from './dom';

export type UnreachableReason =
    'offline'|'unresolved'|'refused'|'reset'|'timeout'|'certificate'|'network';

const REASON_TEXTS: Record<UnreachableReason, string> = {
  offline: 'Your computer isn’t connected to the internet.',
  unresolved: 'Quorvel’s address couldn’t be found. Check your internet connection.',
  refused: 'Quorvel isn’t accepting connections right now.',
  reset: 'The connection to Quorvel was interrupted.',
  timeout: 'Quorvel took too long to answer.',
  certificate:
      'Quorvel’s security certificate couldn’t be verified, so the connection was stopped to keep your account safe.',
  network: 'Quorvel can’t be reached right now.',
};

// The sign-in page's web fonts. They are asked for once the page is up: a
// style sheet in the head would hold the script, and so the reason line and
// the button, until the font service answered, and the network may well be
// what is down. Until they arrive (or when they never do) the fallback faces
// are shown.
export const WEB_FONTS =
    'https://fonts.googleapis.com/css2?family=Bricolage+Grotesque:opsz,wght@12..96,400..800&family=Caveat:wght@400..700&family=Instrument+Sans:wght@400..700&display=swap';

function requestWebFonts(doc: Document): void {
  const link = doc.createElement('link');
  link.rel = 'stylesheet';
  link.href = WEB_FONTS;
  doc.head.append(link);
}

// An unknown or missing reason reads as the general one.
export function reasonText(reason: string|undefined): string {
  const known = reason !== undefined && Object.prototype.hasOwnProperty.call(REASON_TEXTS, reason);
  return known ? REASON_TEXTS[reason as UnreachableReason] : REASON_TEXTS.network;
}

export const STOPPED = {
  heading: 'Quorvel stopped working',
  line: 'Something went wrong and the page had to close.',
  button: 'Reload',
  busy: 'Reloading…',
} as const;

export function startUnreachablePage(doc: Document, reload: () => void): void {
  const heading = requireElement(doc, 'unreachable-heading');
  const reasonLine = requireElement(doc, 'unreachable-reason');
  const retry = requireElement<HTMLButtonElement>(doc, 'unreachable-retry');
  const stopped = doc.body.dataset.reason === 'stopped';
  if (stopped) {
    heading.textContent = STOPPED.heading;
    reasonLine.textContent = STOPPED.line;
    retry.textContent = STOPPED.button;
  } else {
    reasonLine.textContent = reasonText(doc.body.dataset.reason);
  }
  requestWebFonts(doc);
  // The load replaces this document when it ends either way; until then the
  // button says it is working and cannot start a second load.
  retry.addEventListener('click', () => {
    retry.disabled = true;
    retry.textContent = stopped ? STOPPED.busy : 'Trying…';
    reload();
  });
}
