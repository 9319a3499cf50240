// ctest: RESOURCE_LOCK processor
// A page that stops answering: once a click has gone unanswered for 10 s, the window offers
// "Wait" and "Reload" in a bar above the page ("Quorvel isn’t responding"); "Reload" ends
// the stuck web process and loads the page again, and the bar goes away by itself when the
// page answers again. The bar is native, outside the page: the program says when it shows
// and hides it in its debug output (G_MESSAGES_DEBUG=quorvel), and the test presses its
// "Reload" from the keyboard (Alt+R) with real X input. Every server here is the test's own.
// The stuck pages keep a processor busy for about half a minute, so the file never runs
// beside one that measures how steadily the window draws (the "processor" lock).
import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import { clickWindow, movePointerOver, shootWindow, typeInWindow } from "./lib/desktop.mjs";
import { WatchedProgram } from "./lib/devserver.mjs";
import { LoopbackApp } from "./lib/loopback_app.mjs";
import { engineProcesses, packagedOrigin, programPid } from "./lib/program.mjs";
import { waitUntil } from "./lib/webdriver.mjs";

const SHOWN = "not-responding bar shown";
const HIDDEN = "not-responding bar hidden";

// Pages that get stuck in a script when clicked: /stuck for ever (the first time it is
// served; afterwards it is a page like any other), /busy for 16 s. /timer gets stuck by
// itself, from a timer, the first time it is served: it tells the server (/hanging) and
// loops. Both spin: a page waiting
// in a synchronous request instead is taken for answering again as soon as the bar appears
// (the engine's process answers the resize it brings), so only a loop holds it for certain.
class WebApp extends LoopbackApp {
  constructor() {
    super();
    this.hits = new Map();
  }

  answer(request, response) {
    const path = new URL(request.url, "http://x").pathname;
    const hits = (this.hits.get(path) ?? 0) + 1;
    this.hits.set(path, hits);
    const stuck = {
      "/stuck": hits === 1 ? "for (;;) {}" : "",
      "/busy": "const until = Date.now() + 16000; while (Date.now() < until) {}",
    }[path] ?? "";
    const timer =
      path === "/timer" && hits === 1
        ? `setTimeout(() => { fetch("/hanging", { method: "POST", keepalive: true }); for (;;) {} }, 300);`
        : "";
    response.writeHead(200, { "Content-Type": "text/html; charset=utf-8", "Cache-Control": "no-store" });
    response.end(`<!doctype html><title>Quorvel</title><h1 id="web-app">Quorvel web app ${hits}</h1>
      <script>addEventListener("mousedown", () => { ${stuck} }); ${timer}</script>`);
  }
}

let program;
let app;

// A step that hangs fails on its own rather than running into the file's time limit.
const bounded = { timeout: 60000 };

before(async () => {
  app = await new WebApp().listen();
  process.env.G_MESSAGES_DEBUG = "quorvel";
  program = await WatchedProgram.launch();
  await program.waitForPage(packagedOrigin);
}, bounded);
after(async () => {
  await program?.close();
  await app?.close();
});

// Lines of the program's output after the first `since`, that contain `text`.
function seen(text, since) {
  return program.captured.slice(since).some((line) => line.includes(text));
}

function heading() {
  return program.session.execute("return document.querySelector('h1')?.textContent ?? null").catch(() => null);
}

// Goes to a page of the stand-in web app, as a link in it would, and marks its document.
async function open(path, expected) {
  await program.session.navigate(`${app.origin}${path}`);
  await waitUntil(async () => (await heading()) === expected, { what: `${path} to show` });
  await program.session.execute("window.beforeTheHang = true");
}

describe("a page whose script never returns", () => {
  test("gets the offer within 15 s of the click, and Reload loads it again in a new web process", bounded, async (t) => {
    await open("/stuck", "Quorvel web app 1");
    const [stuckProcess] = engineProcesses(program, "WebKitWebProcess");
    const since = program.captured.length;
    const clicked = Date.now();
    await clickWindow(programPid(program));
    await waitUntil(() => seen(SHOWN, since), { timeout: 15000, interval: 100, what: "the offer" });
    t.diagnostic(`offered ${Date.now() - clicked} ms after the click`);
    t.diagnostic(`screenshot: ${await shootWindow(programPid(program), "hang-offer")}`);

    await typeInWindow(programPid(program), "alt+r");
    await waitUntil(() => seen(HIDDEN, since), { what: "the offer to go" });
    // The driver drops its session with the web process it ended.
    await program.reconnect();
    await waitUntil(async () => (await heading()) === "Quorvel web app 2", {
      timeout: 10000,
      what: "the page loaded again",
    });
    assert.equal(app.hits.get("/stuck"), 2);
    assert.equal(await program.session.execute("return window.beforeTheHang ?? null"), null);
    assert.ok(!engineProcesses(program, "WebKitWebProcess").includes(stuckProcess), "the stuck web process ended");
    // A fresh document that answers, and no offer left.
    assert.equal(await program.session.execute("return 6 * 7"), 42);
  });
});

describe("a page that answers again", () => {
  test("loses the offer by itself, and keeps its document", bounded, async () => {
    await open("/busy", "Quorvel web app 1");
    const since = program.captured.length;
    await clickWindow(programPid(program));
    await waitUntil(() => seen(SHOWN, since), { timeout: 15000, interval: 100, what: "the offer" });
    const shownAt = since + program.captured.slice(since).findIndex((line) => line.includes(SHOWN));
    await waitUntil(() => seen(HIDDEN, shownAt), { timeout: 20000, interval: 100, what: "the offer to go by itself" });
    assert.equal(await program.session.execute("return window.beforeTheHang ?? null"), true);
    assert.equal(app.hits.get("/busy"), 1);
  });
});

describe("a page that loops from a timer", () => {
  test("gets the offer after real pointer motion and then a click", bounded, async (t) => {
    const since = program.captured.length;
    await program.session.navigate(`${app.origin}/timer`);
    await waitUntil(() => app.hits.get("/hanging") === 1, { timeout: 10000, what: "the page to start looping" });
    const moved = Date.now();
    await movePointerOver(programPid(program));
    await clickWindow(programPid(program));
    await waitUntil(() => seen(SHOWN, since), { timeout: 15000, interval: 100, what: "the offer" });
    t.diagnostic(`offered ${Date.now() - moved} ms after the motion`);

    await typeInWindow(programPid(program), "alt+r");
    await waitUntil(() => seen(HIDDEN, since), { what: "the offer to go" });
    await program.reconnect();
    await waitUntil(async () => (await heading()) === "Quorvel web app 2", {
      timeout: 10000,
      what: "the page loaded again",
    });
    assert.equal(app.hits.get("/hanging"), 1);
  });
});
