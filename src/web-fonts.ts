// The web-font style sheet comes from a service on the internet. A style sheet
// that applies while it loads holds up the page script, and with it the whole
// start, for as long as that service takes to answer (or to fail, offline).
// The document therefore asks for it under a medium that does not apply
// (print), which the web view fetches without waiting for it, and it is
// switched to every medium here once it has loaded: the text shows at once in
// its fallback faces and the web fonts swap in when they arrive. A sheet that
// fails to load changes nothing.
export function applyWebFontsOnceLoaded(doc: Document): void {
  const link = doc.querySelector<HTMLLinkElement>('link[data-web-fonts]');
  if (!link) return;
  const apply = () => {
    link.media = 'all';
  };
  if (link.sheet) {
    apply();
  } else {
    link.addEventListener('load', apply, {once: true});
  }
}
