// ctest: RESOURCE_LOCK devserver
// A page's dialogs in the real window, with real X input: the page's alerts are the
// window's own dialogs, and from the fourth of one page load on each offers "Don't allow
// more dialogs from this page"; chosen, the page's further dialogs are answered at once.
// A frame (of another origin) that calls print() every half second cannot keep the user
// from closing the window: after Escape its next print waits, and Ctrl+W closes. WebKit does
// not print pages that a WebDriver session drives, so that start is the program alone, opened
// on the page by a start argument, with the web app at the build's APP_URL. The program
// names its dialogs in its debug output (G_MESSAGES_DEBUG=quorvel); every server is the
// test's own.
import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import { clickWindow, shootWindow, typeInTopWindow, typeInWindow, windows } from "./lib/desktop.mjs";
import { WatchedProgram } from "./lib/devserver.mjs";
import { LoopbackApp } from "./lib/loopback_app.mjs";
import { packagedOrigin, programPid, spawnProgram } from "./lib/program.mjs";
import { waitUntil } from "./lib/webdriver.mjs";

// The frame: /loop asks to print every half second and tells the server (/printed) each
// time print() has returned: at once when it was held back, once closed when it was shown.
class Widget extends LoopbackApp {
  constructor() {
    super();
    this.printed = 0;
  }

  answer(request, response) {
    if (request.url === "/printed") this.printed += 1;
    response.writeHead(200, { "Content-Type": "text/html; charset=utf-8", "Cache-Control": "no-store" });
    response.end(`<!doctype html><p>Widget</p>
      <script>setInterval(() => { print(); fetch("/printed", { method: "POST" }); }, 500);</script>`);
  }
}

// The web app: /alerts shows six alerts in a row on a click, then tells the server (/done);
// /printing holds the widget in a frame.
class WebApp extends LoopbackApp {
  constructor(widget) {
    super();
    this.widget = widget;
    this.hits = new Map();
  }

  answer(request, response) {
    const path = new URL(request.url, "http://x").pathname;
    this.hits.set(path, (this.hits.get(path) ?? 0) + 1);
    response.writeHead(200, { "Content-Type": "text/html; charset=utf-8", "Cache-Control": "no-store" });
    if (path === "/done") return response.end("");
    if (path === "/printing")
      return response.end(`<!doctype html><title>Quorvel</title><h1>Web app</h1>
        <iframe src="${this.widget.origin}/loop"></iframe>`);
    response.end(`<!doctype html><title>Quorvel</title><h1>Web app</h1>
      <script>addEventListener("mousedown", () => {
        for (let i = 1; i <= 6; i++) alert("Note " + i);
        fetch("/done");
      });</script>`);
  }
}

let program;
let widget;
let app;
const bounded = { timeout: 60000 };

before(async () => {
  widget = await new Widget().listen();
  app = await new WebApp(widget).listen();
  process.env.G_MESSAGES_DEBUG = "quorvel";
  program = await WatchedProgram.launch();
  await program.waitForPage(packagedOrigin);
}, bounded);
after(async () => {
  await program?.close();
  await app?.close();
  await widget?.close();
});

function count(text, since) {
  return program.captured.slice(since).filter((line) => line.includes(text)).length;
}

describe("a page that keeps showing alerts", () => {
  test("offers to stop them from the fourth on, and then answers the rest unshown", bounded, async (t) => {
    await program.session.navigate(`${app.origin}/alerts`);
    await program.waitForPage(app.origin);
    const since = program.captured.length;
    await clickWindow(programPid(program));
    for (let shown = 1; shown <= 3; shown++) {
      await waitUntil(() => count("page dialog shown", since) === shown, { what: `alert ${shown}` });
      assert.equal(count("with the offer to stop", since), 0);
      await typeInTopWindow(programPid(program), "Return");
      await waitUntil(() => count("page dialog closed", since) === shown, { what: `alert ${shown} to close` });
    }
    await waitUntil(() => count("page dialog shown with the offer to stop", since) === 1, { what: "the offer" });
    t.diagnostic(`screenshot: ${await shootWindow(programPid(program), "dialog-offer-to-stop")}`);
    await typeInTopWindow(programPid(program), "alt+d");
    await typeInTopWindow(programPid(program), "Return");
    await waitUntil(() => count("page dialog closed, no more", since) === 1, { what: "the choice" });
    await waitUntil(() => app.hits.get("/done") === 1, { what: "the page's script to go on" });
    assert.equal(count("page dialog shown", since), 4);
    assert.equal(count("page dialog held back", since), 2);
  });
});

// Listens on the build's web app origin once the file that used it last has let it go.
function listenAtAppUrl(server) {
  const port = Number(new URL(process.env.QUORVEL_E2E_APP_URL).port);
  return waitUntil(
    () =>
      new Promise((resolve) => {
        server.once("error", () => resolve(false));
        server.listen(port, "127.0.0.1", () => resolve(true));
      }),
    { timeout: 240000, interval: 500, what: `port ${port} to be free` },
  );
}

describe("a frame that asks to print every half second", () => {
  test("lets the user close the window with Escape and then Ctrl+W", { timeout: 300000 }, async (t) => {
    // One instance at a time: the driven one hands over to this start.
    await program.close();
    program = undefined;
    const atAppUrl = new WebApp(widget);
    await listenAtAppUrl(atAppUrl.server);
    const run = spawnProgram(["quorvel://open/printing"]);
    const { child, ended } = run;
    const seen = (text) => run.text().split(text).length - 1;
    try {
      await waitUntil(() => seen("print dialog shown") >= 1, {
        timeout: 30000,
        what: `the first print dialog (output: ${run.text().slice(-1500)})`,
      });
      t.diagnostic(`screenshot: ${await shootWindow(child.pid, "dialogs-print-loop")}`);
      let tries = 0;
      let closed = false;
      while (!closed && tries < 5) {
        tries += 1;
        const closedBefore = seen("print dialog closed");
        if (seen("print dialog shown") > closedBefore) {
          const printed = widget.printed;
          await typeInTopWindow(child.pid, "Escape");
          await waitUntil(() => seen("print dialog closed") > closedBefore, { what: "the print dialog to close" });
          // As a user who takes a moment: the frame has asked again since (the dismissed
          // print returned, and the next one too, with no dialog between).
          await waitUntil(() => widget.printed >= printed + 2, { timeout: 5000, what: "the frame to ask again" });
        }
        await typeInWindow(child.pid, "ctrl+w");
        closed = await waitUntil(async () => (await windows("count", child.pid)) === 0, {
          timeout: 3000,
          what: "the window to close",
        }).then(
          () => true,
          () => false,
        );
      }
      t.diagnostic(`closed after ${tries} tries`);
      assert.ok(closed && tries <= 3, `the window closed after ${tries} tries`);
      assert.ok(seen("page print held back") >= 1, "the frame's next print waited");
    } finally {
      child.kill("SIGTERM");
      await ended;
      atAppUrl.server.closeAllConnections();
      await new Promise((resolve) => atAppUrl.server.close(resolve));
    }
  });
});
