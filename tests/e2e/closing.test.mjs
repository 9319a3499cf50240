// ctest: RESOURCE_LOCK devserver
// Closing the window asks the page first, as leaving it by a link does: a page with a
// `beforeunload` question (a draft not yet sent) keeps the window when the user stays and
// closes when they leave; a page without one closes at once, and one whose script never
// returns cannot hold the window open. The tray's Quit asks the same way. The program runs
// as a user starts it (no driver: a driven session accepts every such question by itself),
// opened on the stand-in web app by a link; the window is closed as a window manager closes
// it, the engine's own question is answered from the keyboard with real X input (Escape
// stays, Return leaves), and the page's taking clicks again shows the question gone.
import assert from "node:assert/strict";
import http from "node:http";
import { setTimeout as sleep } from "node:timers/promises";
import { after, before, describe, test } from "node:test";
import {
  chooseMenuItem,
  clickWindow,
  shootWindow,
  startAgain,
  startOwn,
  startStatusNotifierHost,
  trayMenu,
  typeInWindow,
  windows,
} from "./lib/desktop.mjs";
import { alive } from "./lib/process_state.mjs";
import { waitUntil } from "./lib/webdriver.mjs";

// /draft asks before it is left, /plain does not, /stuck loops for ever when asked. Each
// page says when its script has run, and /draft when the user has typed into it.
const scripts = {
  "/draft": `addEventListener("beforeunload", (event) => { event.preventDefault(); event.returnValue = ""; });`,
  "/plain": "",
  "/stuck": `addEventListener("beforeunload", () => { for (;;) {} });`,
};

let server;
const seen = [];
before(
  async () => {
    server = http.createServer((request, response) => {
      const pathname = new URL(request.url, "http://x").pathname;
      seen.push(pathname);
      response.writeHead(200, { "Content-Type": "text/html; charset=utf-8", "Cache-Control": "no-store" });
      if (pathname === "/ready" || pathname === "/touched") return response.end("");
      response.end(`<!doctype html><title>Quorvel</title><h1>Web app</h1>
        <script>${scripts[pathname] ?? ""}
          addEventListener("load", () => fetch("/ready"));
          addEventListener("mousedown", () => fetch("/touched"));</script>`);
    });
    const port = Number(new URL(process.env.QUORVEL_E2E_APP_URL).port);
    await waitUntil(
      () =>
        new Promise((resolve) => {
          server.once("error", () => resolve(false));
          server.listen(port, "127.0.0.1", () => resolve(true));
        }),
      { timeout: 240000, interval: 500, what: `port ${port} to be free` },
    );
  },
  { timeout: 300000 },
);
after(() => {
  server.closeAllConnections();
  return new Promise((resolve) => server.close(resolve));
});

// The program on `pathname` of the web app, touched by the user: the engine asks only on a
// page the user has used.
// With `running`, the running program is handed the link, as a later start hands it over.
async function programOn(pathname, running) {
  const readyBefore = seen.filter((p) => p === "/ready").length;
  const link = `quorvel://open${pathname}`;
  const program = running ?? startOwn([link]);
  if (running) {
    const again = await startAgain([link]);
    assert.equal(again.code, 0, again.stderr);
  }
  await waitUntil(() => seen.filter((p) => p === "/ready").length > readyBefore, {
    timeout: 20000,
    what: `${pathname} to load`,
  });
  await touch(program);
  return program;
}

// The engine's question covers the page, in the window: a window asked to close that is
// still there a second later is showing it (a page that does not ask closes at once).
async function expectTheQuestion(program, shot) {
  await sleep(1000);
  assert.ok(alive(program.pid), "the program still runs");
  assert.equal(await windows("count", program.pid), 1, "the window stays while the page asks");
  if (shot) process.stderr.write(`screenshot: ${await shootWindow(program.pid, shot)}\n`);
}

// Once the question has gone, the page takes the user's clicks again.
async function expectThePageInUse(program) {
  await touch(program);
  assert.equal(await windows("count", program.pid), 1);
}

async function touch(program) {
  const before = seen.filter((p) => p === "/touched").length;
  await waitUntil(
    async () => {
      await clickWindow(program.pid);
      await sleep(200);
      return seen.filter((p) => p === "/touched").length > before;
    },
    { timeout: 10000, what: "the page to take the user's click" },
  );
}

async function ended(program, timeout = 10000) {
  await waitUntil(() => !alive(program.pid), { timeout, what: "the program to end" });
  return program.exited;
}

const bounded = { timeout: 90000 };

describe("a page that asks before it is left", () => {
  test("keeps the window when the user stays, and closes when they leave", bounded, async () => {
    const program = await programOn("/draft");
    try {
      assert.equal(await windows("close", program.pid), 1);
      await expectTheQuestion(program, "closing-question");
      await typeInWindow(program.pid, "Escape");
      await expectThePageInUse(program);

      assert.equal(await windows("close", program.pid), 1);
      await expectTheQuestion(program);
      await typeInWindow(program.pid, "Return");
      assert.deepEqual(await ended(program), { code: 0, signal: null });
    } finally {
      if (alive(program.pid)) program.kill("SIGKILL");
    }
  });
});

describe("a page that does not ask", () => {
  test("closes at once", bounded, async () => {
    const program = await programOn("/plain");
    try {
      assert.equal(await windows("close", program.pid), 1);
      assert.deepEqual(await ended(program, 3000), { code: 0, signal: null });
    } finally {
      if (alive(program.pid)) program.kill("SIGKILL");
    }
  });
});

describe("a page whose script never returns when asked", () => {
  test("cannot keep the window open", bounded, async () => {
    const program = await programOn("/stuck");
    try {
      assert.equal(await windows("close", program.pid), 1);
      assert.deepEqual(await ended(program, 8000), { code: 0, signal: null });
    } finally {
      if (alive(program.pid)) program.kill("SIGKILL");
    }
  });
});

describe("Quit from the tray", () => {
  test("asks the page: staying keeps the program, leaving ends it", bounded, async () => {
    const host = await startStatusNotifierHost();
    const program = await programOn("/draft");
    try {
      const menu = await trayMenu(program.pid);
      await chooseMenuItem(menu, "Quit");
      await expectTheQuestion(program, "quit-question");
      await typeInWindow(program.pid, "Escape");
      await expectThePageInUse(program);
      assert.ok(alive(program.pid), "staying keeps the program");

      // A Quit the user stayed from is over: closing the window now leaves the program in
      // its tray.
      assert.equal(await windows("close", program.pid), 1);
      await expectTheQuestion(program);
      await typeInWindow(program.pid, "Return");
      await waitUntil(async () => (await windows("count", program.pid)) === 0, { what: "the window to close" });
      await sleep(1000);
      assert.ok(alive(program.pid), "the program stays in its tray");

      await programOn("/draft", program);
      await chooseMenuItem(menu, "Quit");
      await expectTheQuestion(program);
      await typeInWindow(program.pid, "Return");
      assert.deepEqual(await ended(program), { code: 0, signal: null });
    } finally {
      if (alive(program.pid)) program.kill("SIGKILL");
      await host.stop();
    }
  });
});
