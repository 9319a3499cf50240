// The window's own page for a web app that cannot be loaded: shown under the failed address,
// "Try again" and the back-off timer load that address again, a certificate that does not
// verify is never passed, and loads stopped on purpose show nothing. Every server here is
// the test's own on a free loopback port, so the fixed devserver port is not needed.
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { mkdtempSync, rmSync } from "node:fs";
import http from "node:http";
import { tmpdir } from "node:os";
import path from "node:path";
import { setTimeout as sleep } from "node:timers/promises";
import { after, before, describe, test } from "node:test";
import { devserverBinary } from "./lib/devserver.mjs";
import { Program, packagedOrigin } from "./lib/program.mjs";
import { freePort, waitUntil } from "./lib/webdriver.mjs";

const HEADING = "Couldn’t reach Quorvel";
const REFUSED = "Quorvel isn’t accepting connections right now.";
const CERTIFICATE =
  "Quorvel’s security certificate couldn’t be verified, so the connection was stopped to keep your account safe.";

// A stand-in web app on a port of our choosing. It counts the loads of /app, how many ran at
// once and when the first came, and can hold each answer for a while.
class WebApp {
  constructor(port, { holdMs = 0 } = {}) {
    this.port = port;
    this.loads = 0;
    this.running = 0;
    this.mostAtOnce = 0;
    this.server = http.createServer(async (request, response) => {
      const { pathname } = new URL(request.url, "http://x");
      if (pathname === "/download") {
        response.writeHead(200, {
          "Content-Type": "application/octet-stream",
          "Content-Disposition": 'attachment; filename="report.bin"',
        });
        return response.end("bytes");
      }
      if (pathname === "/slow") {
        // Long enough to be replaced first; it does answer, so nothing waits for ever.
        await sleep(4000);
        response.writeHead(200, { "Content-Type": "text/html; charset=utf-8" });
        return response.end('<!doctype html><h1 id="slow">Slow page</h1>');
      }
      if (pathname !== "/app") {
        response.writeHead(404);
        return response.end();
      }
      this.loads += 1;
      this.firstLoadAt ??= Date.now();
      this.running += 1;
      this.mostAtOnce = Math.max(this.mostAtOnce, this.running);
      await sleep(holdMs);
      this.running -= 1;
      response.writeHead(200, { "Content-Type": "text/html; charset=utf-8" });
      response.end('<!doctype html><title>Quorvel</title><h1 id="web-app">Quorvel web app</h1>');
    });
  }

  async listen() {
    await new Promise((resolve, reject) => {
      this.server.once("error", reject);
      this.server.listen(this.port, "127.0.0.1", resolve);
    });
    return this;
  }

  close() {
    this.server.closeAllConnections();
    return new Promise((resolve) => this.server.close(resolve));
  }
}

let program;
let baseHistory;

before(async () => {
  program = await Program.start();
  baseHistory = await program.session.execute("return history.length");
});

after(async () => {
  await program?.close();
});

// What the window shows, read in one go.
function pageState() {
  return program.session.execute(`
    const text = (selector) => document.querySelector(selector)?.textContent.trim() ?? null;
    return {
      href: location.href,
      heading: text("h1"),
      reason: text("#unreachable-reason"),
      buttons: [...document.querySelectorAll("button")].map((b) => b.textContent.trim()),
      links: document.querySelectorAll("a, form, input").length,
      history: history.length,
      webApp: text("#web-app"),
    };`);
}

async function waitForState(check, what, timeout) {
  let last;
  try {
    return await waitUntil(
      async () => {
        last = await pageState();
        return check(last) ? last : false;
      },
      { timeout, what },
    );
  } catch (error) {
    error.message += `; last page state: ${JSON.stringify(last)}`;
    // What the window showed, for a failure that only a loaded machine brings out.
    const shot = await program.screenshot(`timed-out-${what.replace(/\W+/g, "-")}`).catch(() => null);
    if (shot) error.message += `; screenshot: ${shot}`;
    throw error;
  }
}

const showsUnreachable = (url) => (state) =>
  state.href === url && state.heading === HEADING && state.buttons.includes("Try again") && !!state.reason;
const showsWebApp = (url) => (state) => state.href === url && state.webApp === "Quorvel web app";

// What the sign-in page does with the address the service issued for the web app.
async function openWebApp(url) {
  assert.deepEqual(await program.invoke("open_quorvel", { url }), { ok: true, value: null });
}

// Back to the packaged page, so every case starts where the sign-in page hands over.
async function backToSignIn() {
  await program.session.navigate(`${packagedOrigin}/index.html`);
  await program.waitForPage(packagedOrigin);
  baseHistory = await program.session.execute("return history.length");
}

// The layout and a screenshot of the unreachable page once its entrance animation has ended.
// The page is loaded afresh after every failed attempt of the back-off, so a drawing that a
// new copy interrupted (or that took a frame of its entrance) is taken again.
async function settledShot(url, name) {
  for (let attempt = 1; ; attempt += 1) {
    await waitForState(showsUnreachable(url), "the unreachable page", 10000);
    try {
      const mark = await program.session.execute("return (window.shotMark = Math.random())");
      await program.settle();
      const layout = await program.session.execute(`
        const box = (el) => el.getBoundingClientRect();
        const panel = box(document.querySelector(".panel"));
        return { panel: [panel.left, panel.right, panel.top, panel.bottom],
                 mark: box(document.querySelector(".mark")).width,
                 overflow: document.documentElement.scrollHeight > innerHeight };`);
      layout.file = await program.screenshot(name);
      if ((await program.session.execute("return window.shotMark")) === mark) return layout;
      if (attempt >= 5) throw new Error("the page was replaced during every screenshot");
    } catch (error) {
      if (attempt >= 5 || !/unload|no such frame|stale/i.test(String(error.message))) throw error;
    }
  }
}

describe("a web app on a closed port", () => {
  let url;
  let app;

  after(async () => {
    await app?.close();
  });

  test("shows the unreachable page under the failed address within 5 s", async (t) => {
    const port = await freePort();
    url = `http://127.0.0.1:${port}/app?ticket=one-time`;
    const started = Date.now();
    await openWebApp(url);
    const state = await waitForState(showsUnreachable(url), "the unreachable page", 5000);
    t.diagnostic(`shown after ${Date.now() - started} ms`);
    assert.equal(state.reason, REFUSED);
    assert.deepEqual(state.buttons, ["Try again"]);
    assert.equal(state.links, 0);
    // The failed address takes the place the web app would have had: one entry, no more.
    assert.equal(state.history, baseHistory + 1);

    for (const [width, height] of [
      [1280, 840],
      [900, 600],
    ]) {
      await program.resize(width, height);
      const layout = await settledShot(url, `unreachable-${width}x${height}`);
      t.diagnostic(`screenshot: ${layout.file}`);
      assert.equal(layout.panel[1] - layout.panel[0], 440, `column width at ${width} x ${height}`);
      assert.ok(Math.abs(layout.panel[0] - (width - layout.panel[1])) <= 1, "column centred");
      assert.equal(layout.mark, 64);
      assert.equal(layout.overflow, false);
    }
    await program.resize(1280, 840);
  });

  // The page lives under the web app's address, not the packaged origin: the commands stay
  // closed to it exactly as they are to the web app.
  test("leaves the commands closed to the page", async () => {
    for (const command of ["get_session", "get_config", "open_quorvel"]) {
      const answer = await program.invoke(command, { url: "https://example.test/" });
      assert.deepEqual(answer, {
        ok: false,
        error: `Command ${command} is not allowed from this page`,
        kind: "string",
      });
    }
  });

  // The page also loads the address again by itself, 2 s after a failure and then 5 s after
  // the next one. The click comes just after the first of those has failed, so the load it
  // starts is the only one and reaches the server long before the timer's next attempt would.
  test('"Try again" loads the web app once a server listens there', async () => {
    await backToSignIn();
    const port = await freePort();
    const retried = `http://127.0.0.1:${port}/app?ticket=retry`;
    await openWebApp(retried);
    await waitForState(showsUnreachable(retried), "the unreachable page", 5000);
    await program.session.execute("window.firstCopy = true");
    await waitUntil(
      () =>
        program.session
          .execute("return !window.firstCopy && !!document.querySelector('#unreachable-retry')")
          .catch(() => false),
      { timeout: 10000, what: "the page again after the first automatic attempt" },
    );
    const retry = await program.session.findElement("#unreachable-retry");
    app = await new WebApp(port).listen();
    const clicked = Date.now();
    await program.session.clickElement(retry);
    const state = await waitForState(showsWebApp(retried), "the web app after Try again", 10000);
    assert.equal(state.history, baseHistory + 1);
    assert.equal(app.loads, 1);
    const after = app.firstLoadAt - clicked;
    assert.ok(after < 2500, `the load reached the server ${after} ms after the click`);
  });
});

describe("the unreachable page without a click", () => {
  let app;

  before(backToSignIn);
  after(async () => {
    await app?.close();
  });

  test("comes back by itself within 40 s, one load at a time", async (t) => {
    const port = await freePort();
    const url = `http://127.0.0.1:${port}/app?ticket=again`;
    await openWebApp(url);
    await waitForState(showsUnreachable(url), "the unreachable page", 5000);
    // Each answer takes 6 s, longer than the first waits of the back-off: attempts that
    // fell due meanwhile must not start a second load.
    app = await new WebApp(port, { holdMs: 6000 }).listen();
    const since = Date.now();
    const state = await waitForState(showsWebApp(url), "the web app without a click", 40000);
    t.diagnostic(`web app back ${Date.now() - since} ms after the server started`);
    assert.equal(app.mostAtOnce, 1);
    assert.equal(app.loads, 1);
    assert.equal(state.history, baseHistory + 1);
  });
});

describe("a web app whose certificate does not verify", () => {
  let server;
  let certDir;

  before(backToSignIn);
  after(async () => {
    server?.kill("SIGTERM");
    if (certDir) rmSync(certDir, { recursive: true, force: true });
  });

  test("shows the certificate message and nothing that proceeds", async () => {
    // The devserver's TLS certificate comes from a test root that nothing on this machine
    // trusts, so the check fails the way a forged or broken certificate does.
    certDir = mkdtempSync(path.join(tmpdir(), "quorvel-tls-"));
    const port = await freePort();
    server = spawn(devserverBinary, ["--port", String(port), "--tls", "--cert-dir", certDir], {
      stdio: ["ignore", "pipe", "inherit"],
    });
    let output = "";
    server.stdout.on("data", (chunk) => (output += chunk));
    await waitUntil(() => output.includes("listening on "), { what: "the TLS devserver" });

    const url = `https://127.0.0.1:${port}/app?ticket=one-time`;
    await openWebApp(url);
    // On a loaded machine the engine sometimes gives the first load up without naming the
    // certificate; the page then says the service cannot be reached, and the next attempt
    // of the back-off, 2 s later, gives the reason.
    const showsCertificate = (state) =>
      showsUnreachable(url)(state) && state.reason === CERTIFICATE;
    const state = await waitForState(showsCertificate, "the certificate page", 10000);
    assert.deepEqual(state.buttons, ["Try again"]);
    assert.equal(state.links, 0);
    assert.equal(state.webApp, null);

    // Trying again checks the certificate again and fails the same way.
    await program.session.clickElement(await program.session.findElement("#unreachable-retry"));
    await sleep(1500);
    const again = await waitForState(showsCertificate, "the certificate page again", 10000);
    assert.equal(again.webApp, null);
  });
});

describe("loads stopped on purpose", () => {
  let app;

  before(async () => {
    await backToSignIn();
    app = await new WebApp(await freePort()).listen();
  });
  after(async () => {
    await app?.close();
  });

  // Keeps reading the page for a while; fails as soon as the unreachable page shows.
  async function neverUnreachable(ms) {
    const until = Date.now() + ms;
    while (Date.now() < until) {
      const state = await pageState();
      assert.notEqual(state.heading, HEADING, `the unreachable page showed: ${JSON.stringify(state)}`);
      await sleep(100);
    }
    return pageState();
  }

  test("a load replaced by another before it finished shows no failure page", async () => {
    const origin = `http://127.0.0.1:${app.port}`;
    // Both from the page itself: the driver holds its next command until a load has ended.
    await program.session.executeAsync(
      `const [slow, fast, done] = arguments;
       const open = (url) => window.quorvelShell.invoke("open_quorvel", { url });
       open(slow).then(() => {
         setTimeout(() => open(fast), 500);
         done(true);
       }, done);`,
      [`${origin}/slow`, `${origin}/app`],
    );
    await waitForState(showsWebApp(`${origin}/app`), "the second address", 10000);
    const state = await neverUnreachable(3000);
    assert.equal(state.href, `${origin}/app`);
  });

  test("a load stopped before it finished shows no failure page", async () => {
    await backToSignIn();
    const origin = `http://127.0.0.1:${app.port}`;
    await program.session.executeAsync(
      `const [slow, done] = arguments;
       window.quorvelShell.invoke("open_quorvel", { url: slow }).then(() => {
         setTimeout(() => window.stop(), 500);
         done(true);
       }, done);`,
      [`${origin}/slow`],
    );
    const state = await neverUnreachable(5000);
    assert.ok(state.href.startsWith(packagedOrigin), state.href);
  });

  test("a load that became a download shows no failure page", async () => {
    await backToSignIn();
    await openWebApp(`http://127.0.0.1:${app.port}/download`);
    const state = await neverUnreachable(3000);
    assert.ok(state.href.startsWith(packagedOrigin), state.href);
  });
});
