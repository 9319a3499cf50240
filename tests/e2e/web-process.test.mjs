// ctest: RESOURCE_LOCK devserver
// The window after its web content process ends the way a crash or the out-of-memory killer
// ends it (SIGKILL): it reloads what it showed, once a minute at most, and shows "Quorvel
// stopped working" when the process ends again within that minute.
import assert from "node:assert/strict";
import { readFileSync, rmSync, statSync } from "node:fs";
import http from "node:http";
import { after, before, describe, test } from "node:test";
import { DevServer, devOrigin } from "./lib/devserver.mjs";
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

// A stand-in web app on a port of its own that counts the requests for each address.
class WebApp {
  constructor() {
    this.hits = new Map();
    this.server = http.createServer((request, response) => {
      this.hits.set(request.url, (this.hits.get(request.url) ?? 0) + 1);
      response.writeHead(200, { "Content-Type": "text/html; charset=utf-8", "Cache-Control": "no-store" });
      response.end('<!doctype html><title>Quorvel</title><h1 id="web-app">Quorvel web app</h1>');
    });
  }

  async listen() {
    await new Promise((resolve) => this.server.listen(0, "127.0.0.1", resolve));
    this.origin = `http://127.0.0.1:${this.server.address().port}`;
    return this;
  }

  close() {
    this.server.closeAllConnections();
    return new Promise((resolve) => this.server.close(resolve));
  }
}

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
         buttons: [...document.querySelectorAll("button")].map((b) => b.textContent.trim()),
         webApp: text("#web-app"),
         signedIn: text("#signed-in"),
       };`,
    )
    .catch(() => null);
}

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
    error.message += `; last page state: ${JSON.stringify(last)}`;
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
  state.href === url &&
  !state.marked &&
  state.heading === "Quorvel stopped working" &&
  !!state.line &&
  state.buttons.length === 1 &&
  state.buttons[0] === "Reload";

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

let server;

before(async () => {
  server = await DevServer.start();
});
after(async () => {
  await server?.stop();
});

describe("the sign-in page's web process ends", () => {
  let program;

  before(async () => {
    program = await Program.start();
  });
  after(async () => {
    await program?.close();
  });

  test("the sign-in page comes back within 5 s and its bridge answers", async (t) => {
    assert.equal(await markDocument(program), signInPage);
    const started = Date.now();
    const killed = await killWebProcess(program);
    await waitForState(program, freshAt(signInPage), "the sign-in page again", 5000 - (Date.now() - started));
    t.diagnostic(`back after ${Date.now() - started} ms`);
    assert.ok(engineProcesses(program, WEB).every((pid) => !killed.includes(pid)), "a new web process");
    await bridgeAnswers(program);
  });
});
