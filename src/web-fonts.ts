// The web fonts come from a service on the internet. The document keeps their
// links in an inert template, so nothing is asked of that service until the
// page's content is shown: a start that goes straight on to the web app never
// shows it, and connecting elsewhere would only hold up that start.
const TEMPLATE = 'template#web-fonts';

// Puts the links where their template stood, in the head, once.
export function addWebFonts(doc: Document): void {
  const template = doc.querySelector<HTMLTemplateElement>(TEMPLATE);
  if (!template) return;
  template.replaceWith(template.content);
  applyWebFontsOnceLoaded(doc);
}

// A style sheet that applies while it loads holds up the page's drawing for as
// long as that service takes to answer (or to fail, offline). It is therefore
// asked for under a medium that does not apply (print), which the web view
// fetches without waiting for it, and switched to every medium here once it has
// loaded: the text shows at once in its fallback faces and the web fonts swap
// in when they arrive. A sheet that fails to load changes nothing.
function applyWebFontsOnceLoaded(doc: Document): void {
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
