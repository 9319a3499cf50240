// ctest: RESOURCE_LOCK devserver
// Where the web app's window may go, with real X input (XTest) into the real program: links
// to other sites, new-window links, mailto:, a script's and a server's way elsewhere, the way
// back and the browser keys. The stand-in web app answers at the build's APP_URL (the web
// app's origin); a second server on loopback is "another site", noting every request it
// gets. The test's XDG directories make a recording script the default handler, so what the
// window hands to the system browser or mail program is written down.
import assert from "node:assert/strict";
import http from "node:http";
import { setTimeout as sleep } from "node:timers/promises";
import { after, before, describe, test } from "node:test";
import {
  clickWindow,
  shootWindow,
  startFullScreenManager,
  typeInWindow,
  windows,
} from "./lib/desktop.mjs";
import { WatchedProgram } from "./lib/devserver.mjs";
import { packagedOrigin, programPid } from "./lib/program.mjs";
import { installRecordingHandler } from "./lib/recording_handler.mjs";
import { waitUntil } from "./lib/webdriver.mjs";

const opened = installRecordingHandler(["http", "https", "mailto", "tel"]);
const appOrigin = process.env.QUORVEL_E2E_APP_URL;

function listen(server, port) {
  return waitUntil(
    () =>
      new Promise((resolve) => {
        server.once("error", () => resolve(false));
        server.listen(port, "127.0.0.1", () => resolve(true));
      }),
    { timeout: 240000, interval: 500, what: `port ${port} to be free` },
  );
}

// Another site: notes what reaches it.
const foreign = { paths: [] };
foreign.server = http.createServer((request, response) => {
  foreign.paths.push(request.url);
  if (request.url === "/hop") {
    // An embed that sends its frame on to a third site (the same server under another name).
    response.writeHead(302, { location: `http://localhost:${foreign.server.address().port}/landed` });
    return response.end();
  }
  response.writeHead(200, { "content-type": "text/html" });
  response.end("<!doctype html><title>Sign in to Quorvel</title><h1>elsewhere</h1>");
});

const page = (body) => `<!doctype html><meta charset="utf-8"><title>Quorvel</title>${body}`;
// One link that fills the window, so a click in the window's middle follows it.
const wholeLink = (href, target) =>
  page(`<a id="link" href="${href}" ${target ? `target="${target}"` : ""}
    style="position:fixed;inset:0;display:block;font-size:40px">link</a>`);

const app = http.createServer((request, response) => {
  app.requests.push(request.url);
  const url = new URL(request.url, appOrigin);
  if (url.pathname === "/sso") {
    // The web app sends the user to its sign-in host, as a service does for single sign-on.
    response.writeHead(302, { location: `${foreign.origin}/authorize?client=quorvel` });
    return response.end();
  }
  if (url.pathname.startsWith("/api/")) {
    response.writeHead(503, { "content-type": "application/json" });
    return response.end('{"ok":false,"error":{"code":"test","message":"not here"}}');
  }
  response.writeHead(200, { "content-type": "text/html; charset=utf-8", "cache-control": "no-store" });
  if (url.pathname === "/link")
    return response.end(wholeLink(url.searchParams.get("href"), url.searchParams.get("target")));
  if (url.pathname === "/popup") {
    const to = url.searchParams.get("to");
    return response.end(page(`<button onclick="window.open('${to}')"
      style="position:fixed;inset:0;font-size:40px">Open</button>
      <script>window.open('${to}?unasked');</script>`));
  }
  if (url.pathname === "/print-button")
    return response.end(page(`<button onclick="print()"
      style="position:fixed;inset:0;font-size:40px">Print</button>`));
  if (url.pathname === "/embed")
    return response.end(page(`<h1>embeds</h1><iframe id="frame" src="${foreign.origin}/frame"></iframe>
      <iframe src="${foreign.origin}/hop"></iframe>`));
  if (url.pathname === "/script-away")
    return response.end(page(`<h1>going</h1><script>
      setTimeout(() => {
        location.href = "${foreign.origin}/scripted";
        // Runs after the way elsewhere has been asked for: the test's sign that it was.
        setTimeout(() => { document.title = "tried"; }, 0);
      }, 100);</script>`));
  response.end(page(`<h1>${url.pathname}${url.search}</h1><p>Find the needle in here.</p>
    <input id="field" style="font-size:30px">`));
});

app.requests = [];

let program;
let pid;
const bounded = { timeout: 60000 };

before(async () => {
  await listen(foreign.server, 0);
  foreign.origin = `http://127.0.0.1:${foreign.server.address().port}`;
  await listen(app, Number(new URL(appOrigin).port));
  process.env.G_MESSAGES_DEBUG = "quorvel";
  process.env.QUORVEL_TRACE_START = "1";  // "load started" for every load of the window
  program = await WatchedProgram.launch();
  await program.waitForPage(packagedOrigin);
  pid = programPid(program);
  // As after sign-in: the program opens the web app itself, at its one-time address.
  await program.invoke("open_quorvel", { url: `${appOrigin}/start?ticket=1` });
  await program.waitForPage(`${appOrigin}/start`);
}, { timeout: 300000 });
after(async () => {
  await program?.close();
  app.closeAllConnections();
  foreign.server.closeAllConnections();
  await new Promise((resolve) => app.close(resolve));
  await new Promise((resolve) => foreign.server.close(resolve));
});

const here = () => program.session.url();
async function show(path) {
  await program.session.navigate(`${appOrigin}${path}`);
  await program.waitForPage(`${appOrigin}${path}`);
}
async function expectOpened(address) {
  await waitUntil(() => opened().includes(address), {
    what: `${address} to reach the handler (had: ${opened().join(", ")})`,
  });
}
function mark() {
  return program.session.execute("window.marked = true; return location.href");
}
const marked = () => program.session.execute("return window.marked === true").catch(() => null);
// The window's loads begun since the program's output had `since` lines.
const loadsSince = (since) =>
  program.captured.slice(since).filter((line) => /start trace: [0-9.]+ load started\s*$/.test(line));

// Keys that must leave the window where it is: a letter typed after them reaches the page's
// field (the window handles input in order, so the keys were handled first), the page has
// answered since, and no load has begun.
async function expectKeysLeave(keys, address) {
  const field = "document.getElementById('field')";
  await program.session.execute(`${field}.value = ""; ${field}.focus()`);
  const since = program.captured.length;
  await typeInWindow(pid, keys);
  await typeInWindow(pid, "x");
  await waitUntil(async () => (await program.session.execute(`return ${field}.value`)) === "x", {
    what: `the letter typed after ${keys}`,
  });
  assert.deepEqual(loadsSince(since), [], `${keys} began a load`);
  assert.equal(await here(), address);
}

// First in the file: the window's history is the sign-in page and the one-time address.
describe("the web app's first page", () => {
  test("Back goes neither to the sign-in page nor to the used one-time address", bounded, async () => {
    await expectKeysLeave("alt+Left", `${appOrigin}/start?ticket=1`);
  });

  test("F5 on the used one-time address starts again from the sign-in page", bounded, async () => {
    await typeInWindow(pid, "F5");
    await program.waitForPage(packagedOrigin);
    await show("/second");
    await expectKeysLeave("alt+Left", `${appOrigin}/second`);
    const requests = app.requests.filter((target) => target.startsWith("/start"));
    assert.deepEqual(requests, ["/start?ticket=1"], "the one-time address was asked for once");
  });
});

describe("links and scripts", () => {
  const cases = [
    ["a link to another site", () => `${foreign.origin}/clicked`, "", 1],
    ["a target=_blank link", () => `${foreign.origin}/blank`, "_blank", 1],
    ["a middle click on a link of the web app's own", () => `${appOrigin}/mid`, "", 2],
    ["a mailto: link", () => "mailto:team@quorvel.test?subject=Hi", "", 1],
  ];
  for (const [name, href, target, button] of cases) {
    test(`${name} opens in the default handler and the window keeps the web app`, bounded, async () => {
      const address = href();
      const path = `/link?href=${encodeURIComponent(address)}&target=${target}`;
      await show(path);
      await clickWindow(pid, button);
      await expectOpened(address);
      await sleep(500);
      assert.equal(await here(), `${appOrigin}${path}`);
      assert.deepEqual(foreign.paths, [], "nothing reached the other site");
    });
  }

  test("the context menu's Open Link in New Window opens in the default handler", bounded, async () => {
    const address = `${foreign.origin}/menu`;
    await show(`/link?href=${encodeURIComponent(address)}&target=`);
    await clickWindow(pid, 3);
    await sleep(500);
    await shootWindow(pid, "navigation-context-menu");
    // Its second item.
    await typeInWindow(pid, "Down");
    await typeInWindow(pid, "Down");
    await typeInWindow(pid, "Return");
    await expectOpened(address);
    assert.deepEqual(foreign.paths, []);
  });

  test("window.open on the user's click opens in the default handler; without a click, nothing", bounded, async () => {
    const address = `${foreign.origin}/popup`;
    await show(`/popup?to=${encodeURIComponent(address)}`);
    await sleep(1000);
    assert.ok(!opened().includes(`${address}?unasked`), "a window no one asked for");
    await clickWindow(pid);
    await expectOpened(address);
    assert.equal(await here(), `${appOrigin}/popup?to=${encodeURIComponent(address)}`);
  });

  test("a script's way to another site reaches no server and leaves the window", bounded, async () => {
    const before = opened().length;
    await show("/script-away");
    const since = program.captured.length;
    await waitUntil(async () => (await program.session.execute("return document.title")) === "tried", {
      what: "the page's script to have asked for the other site",
    });
    assert.equal(await here(), `${appOrigin}/script-away`);
    assert.deepEqual(loadsSince(since), [], "the way elsewhere began a load");
    assert.deepEqual(foreign.paths, []);
    assert.deepEqual(opened().slice(before), []);
  });

  test("a server's redirect to a sign-in host goes to the system browser", bounded, async (t) => {
    const path = `/link?href=${encodeURIComponent("/sso")}&target=`;
    await show(path);
    const started = Date.now();
    await clickWindow(pid);
    await expectOpened(`${foreign.origin}/authorize?client=quorvel`);
    t.diagnostic(`click to handler: ${Date.now() - started} ms`);
    await sleep(500);
    assert.equal(await here(), `${appOrigin}${path}`);
    assert.deepEqual(foreign.paths, [], "the window itself never asked the sign-in host");
    await shootWindow(pid, "navigation-after-redirect");
  });

  // Last here: the other site sees requests from now on.
  test("frames of the web app load from other sites, redirects and all", bounded, async () => {
    const before = opened().length;
    await show("/embed");
    await waitUntil(() => foreign.paths.includes("/frame") && foreign.paths.includes("/landed"), {
      what: `the frames' loads (seen: ${foreign.paths.join(", ")})`,
    });
    const frames = await program.session.execute(
      "return [...document.querySelectorAll('iframe')].map((f) => f.contentWindow.length >= 0)",
    );
    assert.equal(frames.length, 2);
    await sleep(500);
    assert.equal(await here(), `${appOrigin}/embed`);
    assert.deepEqual(opened().slice(before), [], "nothing went to the system browser");
    await shootWindow(pid, "navigation-frames");
  });
});

describe("the way back and the keys", () => {
  test("Alt+Left and the mouse's back button go back, Alt+Right forward", bounded, async () => {
    await show("/one");
    await show("/two");
    await typeInWindow(pid, "alt+Left");
    await program.waitForPage(`${appOrigin}/one`);
    await typeInWindow(pid, "alt+Right");
    await program.waitForPage(`${appOrigin}/two`);
    await clickWindow(pid, 8);
    await program.waitForPage(`${appOrigin}/one`);
    await clickWindow(pid, 9);
    await program.waitForPage(`${appOrigin}/two`);
  });

  for (const keys of ["F5", "ctrl+r"]) {
    test(`${keys} reloads the page`, bounded, async () => {
      await show("/reload");
      await mark();
      await typeInWindow(pid, keys);
      await waitUntil(async () => (await marked()) === false, { what: "a fresh document" });
      assert.equal(await here(), `${appOrigin}/reload`);
    });
  }

  test("Ctrl+F shows the find bar and finds", bounded, async () => {
    await show("/find");
    await typeInWindow(pid, "ctrl+f");
    for (const letter of "needle") await typeInWindow(pid, letter);
    await typeInWindow(pid, "Return");
    await waitUntil(
      async () => (await program.session.execute("return String(getSelection())")) === "needle",
      { what: "the match to be selected" },
    );
    await shootWindow(pid, "navigation-find-bar");
    await typeInWindow(pid, "Escape");
  });

  for (const redo of ["ctrl+shift+z", "ctrl+y"]) {
    test(`Ctrl+Z undoes typing in a text field, ${redo} redoes it`, bounded, async () => {
      await show(`/undo?redo=${redo}`);
      await program.session.execute("document.getElementById('field').focus()");
      for (const letter of "abc") await typeInWindow(pid, letter);
      const value = () => program.session.execute("return document.getElementById('field').value");
      await waitUntil(async () => (await value()) === "abc", { what: "the typed text" });
      await typeInWindow(pid, "ctrl+z");
      await waitUntil(async () => (await value()) !== "abc", { what: "the typing undone" });
      await typeInWindow(pid, redo);
      await waitUntil(async () => (await value()) === "abc", { what: "the typing redone" });
    });
  }

  // The window's own key: the page never hears it, and the second press leaves full screen
  // only if the window knew from the manager that it was in it.
  test("F11 puts the window in full screen and takes it out again", bounded, async () => {
    await show("/full-screen");
    await program.session.execute(
      "window.heard = []; addEventListener('keydown', (e) => heard.push(e.key), true)",
    );
    const size = () => program.session.execute("return [innerWidth, innerHeight]");
    const [width] = await size();
    const manager = await startFullScreenManager();
    try {
      const changes = () => manager.lines.filter((l) => l.startsWith("full screen"));
      await typeInWindow(pid, "F11");
      await waitUntil(() => changes().length === 1, { what: "the window to ask for full screen" });
      assert.deepEqual(changes(), ["full screen on"]);
      await waitUntil(async () => (await size())[0] === 1920, { what: "the page to fill the screen" });
      assert.equal((await size())[1], 1200);
      await program.settle();
      await shootWindow(pid, "navigation-full-screen");
      await typeInWindow(pid, "F11");
      await waitUntil(() => changes().length === 2, { what: "the window to ask to leave it" });
      assert.deepEqual(changes(), ["full screen on", "full screen off"]);
      await waitUntil(async () => (await size())[0] === width, { what: "the window's own size" });
      assert.deepEqual(await program.session.execute("return heard"), []);
    } finally {
      await manager.stop();
    }
  });

  // The hang watch offers nothing while a dialog is open (its rule is tested on a fake clock);
  // here the dialog is seen to reach it, and no offer to come by the time the dialog closed.
  test("Ctrl+P opens the print dialog, which holds the hang offer back", { timeout: 90000 }, async () => {
    await show("/print");
    const since = program.captured.length;
    const said = (text) => program.captured.slice(since).some((l) => l.includes(text));
    await typeInWindow(pid, "ctrl+p");
    await waitUntil(() => said("print dialog shown") && said("hang watch: a dialog is open"), {
      what: "the print dialog, and the hang watch told of it",
    });
    await waitUntil(async () => (await windows("count", pid)) === 2, { what: "the dialog's window" });
    await sleep(1000);  // for the dialog to be drawn in the screenshot
    await shootWindow(pid, "navigation-print-dialog");
    await typeInWindow(pid, "Escape");
    await waitUntil(() => said("print dialog closed") && said("hang watch: the dialog closed"), {
      what: "the print dialog to close, and the hang watch told of it",
    });
    assert.equal(await here(), `${appOrigin}/print`);  // the page answers
    assert.ok(!said("not-responding bar shown"), "no hang offer over the print dialog");
  });

  test("Ctrl+W closes the window", bounded, async () => {
    await show("/close");
    await typeInWindow(pid, "ctrl+w");
    await waitUntil(async () => (await windows("count", pid)) === 0, { what: "no window" });
  });
});

// A page's window.print() holds its web process until the dialog closes, which the engine
// reports as a process that does not answer. WebKit does not print pages that a WebDriver
// session drives, so this start is the program alone, opened on the page by a start argument.
describe("the page's own window.print()", () => {
  test("opens the print dialog, which holds the hang offer back while the page waits", { timeout: 120000 }, async () => {
    const { spawnProgram } = await import("./lib/program.mjs");
    const run = spawnProgram(["quorvel://open/print-button"]);
    const { child, ended } = run;
    try {
      await waitUntil(async () => (await windows("count", child.pid)) === 1, { what: "the window" });
      await waitUntil(() => (run.text().match(/load finished|first page committed/g) ?? []).length > 0, {
        what: "a page",
      });
      await sleep(3000);
      await shootWindow(child.pid, "navigation-print-button");
      await clickWindow(child.pid);
      await waitUntil(() => run.text().includes("print dialog shown") && run.text().includes("hang watch: a dialog is open"), {
        what: `the print dialog, and the hang watch told of it (output: ${run.text().slice(-1500)})`,
      });
      // The engine's word that the page, held by the dialog, does not answer: the moment a hang
      // offer would be timed from, were the dialog not open.
      await waitUntil(() => run.text().includes("hang watch: the page does not answer"), {
        what: "the engine to find the page not answering",
      });
      await shootWindow(child.pid, "navigation-print-dialog-page");
      await typeInWindow(child.pid, "Escape");
      await waitUntil(() => run.text().includes("print dialog closed") && run.text().includes("hang watch: the dialog closed"), {
        what: "the dialog to close, and the hang watch told of it",
      });
      await waitUntil(() => run.text().includes("hang watch: the page answers"), { what: "the page to answer again" });
      assert.ok(!run.text().includes("not-responding bar shown"), "no hang offer over the print dialog");
    } finally {
      child.kill("SIGTERM");
      await ended;
    }
  });
});

describe("Ctrl+Q", () => {
  test("quits the program", bounded, async () => {
    const second = await WatchedProgram.launch();
    try {
      await second.waitForPage(packagedOrigin);
      const secondPid = programPid(second);
      await typeInWindow(secondPid, "ctrl+q");
      await waitUntil(
        () => {
          try {
            process.kill(secondPid, 0);
            return false;
          } catch {
            return true;
          }
        },
        { what: "the program to end" },
      );
    } finally {
      await second.close();
    }
  });
});
