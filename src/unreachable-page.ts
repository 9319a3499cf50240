// The page the window shows in place of the web app when it could not be
// loaded. It is shown under the web app's own address, so reloading loads the
// web app again; it has no bridge and asks the native side for nothing. The
// native side names the reason in the body's data-reason attribute.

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

// An unknown or missing reason reads as the general one.
export function reasonText(reason: string|undefined): string {
  const known = reason !== undefined && Object.prototype.hasOwnProperty.call(REASON_TEXTS, reason);
  return known ? REASON_TEXTS[reason as UnreachableReason] : REASON_TEXTS.network;
}

export function startUnreachablePage(doc: Document, reload: () => void): void {
  const reasonLine = requireElement(doc, 'unreachable-reason');
  const retry = requireElement<HTMLButtonElement>(doc, 'unreachable-retry');
  reasonLine.textContent = reasonText(doc.body.dataset.reason);
  // The load replaces this document when it ends either way; until then the
  // button says it is working and cannot start a second load.
  retry.addEventListener('click', () => {
    retry.disabled = true;
    retry.textContent = 'Trying…';
    reload();
  });
}
