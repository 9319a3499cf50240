// The text carried by a rejection: an Error's message or the text itself.
// Anything else (undefined, an object) carries none.
export function rejectionMessage(reason: unknown): string|undefined {
  if (reason instanceof Error) return reason.message;
  if (typeof reason === 'string') return reason;
  return undefined;
}

// What the page shows for a failed call. A completed service call rejects with
// "status:code:message"; only the message is meant for people, and it may hold
// colons of its own. Any other text (network, argument or system errors) is
// shown whole.
export function errorText(reason: unknown): string {
  const message = rejectionMessage(reason) ?? 'Something went wrong.';
  const parts = message.split(':');
  if (parts.length >= 3 && /^[0-9]+$/.test(parts[0])) return parts.slice(2).join(':');
  return message;
}

// The service answers an expired or revoked session with status 401 or with
// the code "unauthorized", whatever the status.
export function isExpiredSession(reason: unknown): boolean {
  const message = rejectionMessage(reason) ?? '';
  return message.startsWith('401:') || message.includes(':unauthorized:');
}
