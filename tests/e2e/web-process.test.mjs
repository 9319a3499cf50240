// ctest: RESOURCE_LOCK devserver
// The window after its web content process ends the way a crash or the out-of-memory killer
// ends it (SIGKILL): it reloads what it showed, once a minute at most, and shows "Quorvel
// stopped working" when the process ends again within that minute, whose "Reload" brings
// the page back. The network process is the engine's to start again: loads and service
// calls go on after it was killed.
import assert from "node:assert/strict";
import { readFileSync, rmSync } from "node:fs";
import { after, before, describe, test } from "node:test";
import { DevServer, apiUrl, devOrigin, saveSignedInSession } from "./lib/devserver.mjs";
import {
  Program,
  engineProcesses,
  killEngineProcesses,
  packagedOrigin,
  sessionFile,
} from "./lib/program.mjs";
import { waitUntil } from "./lib/webdriver.mjs";

const WEB = "WebKitWebProcess";
const NETWORK = "WebKitNetworkProcess";
const signInPage = `${packagedOrigin}/index.html`;
const email = "katherine.johnson@example.com";

// What the window shows, read in one go; null while no document answers.
function pageState(program) {
  return program.session
    .execute(
      `const text = (selector) => document.querySelector(selector)?.textContent.trim() ?? null;
       return {
         href: location.href,
         ready: document.readyState,
         marked: window.beforeTheEnd === true,
         heading: text("h1"),
         line: text("#unreachable-reason"),
         paragraph: text("p"),
         buttons: [...document.querySelectorAll("button")].map((b) => b.textContent.trim()),
       };`,
    )
    .catch(() => null);
}

// The web app's one-time address carries a ticket, which stays out of the test's output.
const masked = (text) => text.replace(/ticket=[^"&]*/g, "ticket=<ticket>");

async function waitForState(program, check, what, timeout = 10000) {
  let last;
  try {
    return await waitUntil(
      async () => {
        last = await pageState(program);
        return last && check(last) ? last : false;
      },
      { timeout, what },
    );
  } catch (error) {
    error.message += `; last page state: ${masked(JSON.stringify(last))}`;
    throw error;
  }
}

// Marks the current document, so that the one the window shows afterwards can be told from it.
function markDocument(program) {
  return program.session.execute("window.beforeTheEnd = true; return location.href");
}

// A document loaded afresh at `url` (none left from before the end) and done loading.
const freshAt = (url) => (state) => state.href === url && !state.marked && state.ready === "complete";

const showsStopped = (url) => (state) =>
  freshAt(url)(state) &&
  state.heading === "Quorvel stopped working" &&
  !!state.line &&
  state.buttons.length === 1 &&
  state.buttons[0] === "Reload";

// A place of the stand-in web app: its heading and the path it was asked for.
const showsPlace = (url) => (state) =>
  freshAt(url)(state) && state.heading === "Quorvel" && state.paragraph === new URL(url).pathname;

async function bridgeAnswers(program) {
  const answer = await program.invoke("get_config", {});
  assert.equal(answer.ok, true, `get_config answered ${JSON.stringify(answer)}`);
  assert.equal(answer.value.appUrl, devOrigin);
}

// The web process ends; WebKitWebDriver drops its session with it, so the test takes the
// program over with a new one.
async function killWebProcess(program) {
  const killed = killEngineProcesses(program, WEB);
  await program.reconnect();
  return killed;
}

// The stopped page's "Reload", clicked as a user clicks it, once its picture is kept.
async function reloadFromStoppedPage(program, name) {
  await program.settle();
  await program.screenshot(name);
  await markDocument(program);
  await program.session.clickElement(await program.session.findElement("#unreachable-retry"));
}

// The requests for the web app's pages (not its API) that the service saw since it was last
// cleared, tickets masked.
async function pageRequests(server) {
  return (await server.requests())
    .filter(({ method, target }) => method === "GET" && !target.startsWith("/api/"))
    .map(({ target }) => target);
}

// A step that hangs fails on its own rather than running into the file's time limit.
const bounded = { timeout: 60000 };

let server;

before(
  async () => {
    server = await DevServer.start();
  },
  { timeout: 180000 },
);
after(async () => {
  await server?.stop();
});

describe("the sign-in page's web process ends", () => {
  let program;

  before(async () => {
    program = await Program.start();
  }, bounded);
  after(async () => {
    await program?.close();
  });

  test("the sign-in page comes back within 5 s and its bridge answers", bounded, async (t) => {
    assert.equal(await markDocument(program), signInPage);
    const killedAt = Date.now();
    const killed = await killWebProcess(program);
    await waitForState(program, freshAt(signInPage), "the sign-in page again", 15000);
    // When the new document had loaded, by the page's own clock (the machine's): taking the
    // program over with a new driver may take longer than the page took.
    const loadedAt = await program.session.execute(
      `const [navigation] = performance.getEntriesByType("navigation");
       return performance.timeOrigin + navigation.loadEventEnd;`,
    );
    t.diagnostic(`back after ${Math.round(loadedAt - killedAt)} ms`);
    assert.ok(loadedAt - killedAt < 5000, `the sign-in page took ${Math.round(loadedAt - killedAt)} ms`);
    assert.ok(engineProcesses(program, WEB).every((pid) => !killed.includes(pid)), "a new web process");
    await bridgeAnswers(program);
  });

  test("ending again within a minute shows the stopped page, whose Reload brings the sign-in page back", bounded, async () => {
    await markDocument(program);
    await killWebProcess(program);
    await waitForState(program, showsStopped(signInPage), "the stopped page under the sign-in page's address");
    await reloadFromStoppedPage(program, "web-process-stopped-signin");
    await waitForState(program, freshAt(signInPage), "the sign-in page after Reload");
    await bridgeAnswers(program);
  });
});

describe("the signed-in web app's web process ends", () => {
  let program;
  let saved;

  before(async () => {
    await saveSignedInSession(email);
    saved = readFileSync(sessionFile());
    program = await Program.start({ page: `${devOrigin}/app?ticket=` });
    await waitForState(
      program,
      (state) => state.paragraph === `Signed in as ${email}`,
      "the signed-in web app",
    );
  }, bounded);
  after(async () => {
    await program?.close();
    rmSync(sessionFile(), { force: true });
  });

  test("the web app comes back through the sign-in page with a fresh one-time address", bounded, async () => {
    const address = await markDocument(program);
    await server.clearRequests();
    const killed = await killWebProcess(program);
    // The stand-in service takes its one-time address only once (it answers a second visit
    // with "This link has expired"): the window starts again from the sign-in page, which
    // asks the service for a new address, as at a signed-in start.
    const state = await waitForState(
      program,
      (state) =>
        state.href.startsWith(`${devOrigin}/app?ticket=`) &&
        state.href !== address &&
        !state.marked &&
        state.paragraph === `Signed in as ${email}`,
      "the web app at a fresh address",
    );
    assert.notEqual(state.heading, "This link has expired");
    assert.deepEqual(await pageRequests(server), ["/app?ticket=<ticket>"]);
    const asked = (await server.requests()).map(({ target }) => target);
    assert.ok(asked.includes(`${new URL(apiUrl).pathname}/session/webview`), `asked: ${asked}`);
    assert.ok(engineProcesses(program, WEB).every((pid) => !killed.includes(pid)), "a new web process");
    assert.ok(readFileSync(sessionFile()).equals(saved), "the saved session is as it was");
  });

  test("ending again within a minute shows the stopped page at the web app's place, whose Reload loads it", bounded, async () => {
    // The user has moved on inside the web app meanwhile.
    const place = `${devOrigin}/sprints/4`;
    await program.session.navigate(place);
    await waitForState(program, showsPlace(place), "a place of the web app");
    await markDocument(program);
    await killWebProcess(program);
    await waitForState(program, showsStopped(place), "the stopped page under the web app's address");

    await server.clearRequests();
    await reloadFromStoppedPage(program, "web-process-stopped-web-app");
    await waitForState(program, showsPlace(place), "the web app's place after Reload");
    assert.deepEqual(await pageRequests(server), ["/sprints/4"]);
    assert.ok(readFileSync(sessionFile()).equals(saved), "the saved session is as it was");
  });
});

describe("the network process ends", () => {
  let program;

  before(async () => {
    program = await Program.start();
  }, bounded);
  after(async () => {
    await program?.close();
  });

  test("the next load, the next api_fetch and the next web page work", bounded, async () => {
    await markDocument(program);
    const killed = killEngineProcesses(program, NETWORK);
    // WebKitWebDriver drops its session here too, though the page's own process goes on.
    await program.reconnect();
    // The sign-in page loaded again, with a bridge whose service call reaches the service.
    await program.session.execute("location.reload()");
    await waitForState(program, freshAt(signInPage), "the sign-in page loaded again");
    const since = server.lines.length;
    const answer = await program.invoke("api_fetch", {
      args: { apiUrl, path: "auth/login", method: "POST", body: { email } },
    });
    assert.deepEqual(answer, { ok: true, value: { sent: true } });
    await server.codeFor(email, { since });

    // A web page, which only a network process can fetch.
    await server.clearRequests();
    const place = `${devOrigin}/sprints/5`;
    assert.deepEqual(await program.invoke("open_quorvel", { url: place }), { ok: true, value: null });
    await waitForState(program, showsPlace(place), "a page of the web app");
    assert.deepEqual(await pageRequests(server), ["/sprints/5"]);
    const network = engineProcesses(program, NETWORK);
    assert.ok(network.length > 0 && network.every((pid) => !killed.includes(pid)), "a new network process");
  });
});
