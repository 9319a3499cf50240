// A build-time address wins over the one the native side reports, unless it is
// blank. Only one trailing "/" is dropped so that a deliberately odd value is
// not silently rewritten further.
export function resolveAddress(buildSetting: string|undefined, reported: string): string {
  const trimmed = (buildSetting ?? '').trim();
  const address = trimmed !== '' ? trimmed : reported;
  return address.endsWith('/') ? address.slice(0, -1) : address;
}
