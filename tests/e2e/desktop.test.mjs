// ctest: RESOURCE_LOCK devserver
// The program among other processes: later starts handed to the running instance, quorvel
// links, a crash of the running instance, many starts at once, and "Quit" in the tray menu
// chosen over D-Bus the way a StatusNotifier panel chooses it.
import assert from "node:assert/strict";
import { execFile } from "node:child_process";
import { existsSync } from "node:fs";
import http from "node:http";
import path from "node:path";
import { setTimeout as sleep } from "node:timers/promises";
import { promisify } from "node:util";
import { after, before, describe, test } from "node:test";
import { busNameOf, gdbus, instances, itemPath, startAgain, startOwn } from "./lib/desktop.mjs";
import { Program } from "./lib/program.mjs";
import { waitUntil } from "./lib/webdriver.mjs";

const run = promisify(execFile);
const instanceDir = path.join(process.env.XDG_RUNTIME_DIR, "app.quorvel.desktop");
const socketPath = path.join(instanceDir, "instance.sock");

// Stands in for the web app at APP_URL: answers every path with a page, notes each path.
class WebApp {
  constructor() {
    this.paths = [];
    this.server = http.createServer((request, response) => {
      if (!request.url.startsWith("/favicon")) this.paths.push(request.url);
      response.writeHead(200, { "content-type": "text/html" });
      response.end("<!doctype html><title>Quorvel web app</title><p>signed in</p>");
    });
  }
  // The port of APP_URL is fixed when the program is built; another program may hold it
  // for a while (CTest keeps our own tests apart with the devserver lock).
  async listen(port) {
    await waitUntil(
      () =>
        new Promise((resolve) => {
          this.server.once("error", () => resolve(false));
          this.server.listen(port, "127.0.0.1", () => resolve(true));
        }),
      { timeout: 240000, interval: 500, what: `port ${port} to be free` },
    );
  }
  close() {
    return new Promise((resolve) => this.server.close(resolve));
  }
  async waitFor(pathname) {
    await waitUntil(() => this.paths.includes(pathname), {
      timeout: 15000,
      what: `a request for ${pathname} (seen: ${this.paths.join(", ")})`,
    });
  }
}

// Waits until pid shows its tray item, then returns the menu's item ids by label.
async function trayMenu(pid) {
  return waitUntil(
    async () => {
      const name = await busNameOf(pid);
      if (!name) return false;
      const title = await gdbus(
        "--dest", name, "--object-path", itemPath,
        "--method", "org.freedesktop.DBus.Properties.Get", "org.kde.StatusNotifierItem", "Title",
      );
      assert.equal(title, "(<'Quorvel'>,)");
      const layout = await gdbus(
        "--dest", name, "--object-path", `${itemPath}/Menu`,
        "--method", "com.canonical.dbusmenu.GetLayout", "--", "0", "-1", "[]",
      );
      const items = {};
      for (const [, id, label] of layout.matchAll(/<\((\d+), \{'label': <'([^']*)'>/g))
        items[label] = Number(id);
      return { name, items };
    },
    { timeout: 20000, what: `the tray item of process ${pid}` },
  );
}

// What a panel sends when the user picks a menu item. "Quit" may end the program before
// its answer to the call leaves, which a panel does not wait for either.
async function chooseMenuItem(menu, label) {
  try {
    await gdbus(
      "--dest", menu.name, "--object-path", `${itemPath}/Menu`,
      "--method", "com.canonical.dbusmenu.Event", String(menu.items[label]), "clicked", "<0>", "0",
    );
  } catch (error) {
    if (!String(error.stderr).includes("org.freedesktop.DBus.Error.NoReply")) throw error;
  }
}

// Counts or closes the program's windows as a window manager would (see x11_window_tool).
async function windows(action, pid) {
  const tool = process.env.QUORVEL_E2E_X11_TOOL;
  assert.ok(tool, "QUORVEL_E2E_X11_TOOL is not set");
  const { stdout } = await run(tool, [action, String(pid)]);
  return Number(stdout.trim());
}

let webApp;
let appUrl;

before(async () => {
  webApp = new WebApp();
});
after(async () => {
  for (const pid of instances()) process.kill(pid, "SIGKILL");
  await webApp?.close();
});

describe("a later start while the program runs", () => {
  let program;
  before(
    async () => {
      program = await Program.start();
      const config = await program.invoke("get_config", {});
      appUrl = config.value.appUrl;
      await webApp.listen(Number(new URL(appUrl).port));
    },
    { timeout: 300000 },
  );
  after(async () => {
    await program?.close();
    for (const pid of instances()) process.kill(pid, "SIGKILL");
    await waitUntil(() => instances().length === 0, { what: "the driven program to end" });
  });

  test("hands a link over, ends with status 0 and the window shows the place", { timeout: 90000 }, async () => {
    const began = Date.now();
    const second = await startAgain(["quorvel://open/sprints/7"]);
    console.log(`second start ended after ${Date.now() - began} ms`);
    assert.deepEqual([second.code, second.signal], [0, null], second.stderr);
    await webApp.waitFor("/sprints/7");
    await waitUntil(async () => (await program.session.url()) === `${appUrl}/sprints/7`, {
      what: "the window to show the place",
    });
    assert.equal(instances().length, 1);
  });

  test("quorvel://login changes nothing; the next link still opens", { timeout: 90000 }, async () => {
    const before = webApp.paths.length;
    const login = await startAgain(["quorvel://login"]);
    assert.equal(login.code, 0, login.stderr);
    const next = await startAgain(["quorvel://team/board"]);
    assert.equal(next.code, 0, next.stderr);
    await webApp.waitFor("/team/board");
    // Starts are served in turn, so anything the login link loaded would come first.
    assert.deepEqual(webApp.paths.slice(before), ["/team/board"]);
    assert.equal(await program.session.url(), `${appUrl}/team/board`);
  });

  test("twenty starts at once all end with status 0 and leave one instance", { timeout: 90000 }, async () => {
    const starts = await Promise.all(
      Array.from({ length: 20 }, (_, i) => startAgain([`quorvel://open/burst/${i}`])),
    );
    assert.deepEqual(
      starts.map((start) => start.code),
      Array(20).fill(0),
      starts.map((start) => start.stderr).join(""),
    );
    assert.equal(instances().length, 1);
    await waitUntil(() => webApp.paths.some((p) => p.startsWith("/burst/")), {
      what: "one of the burst links to open",
    });
  });
});

describe("instances started as the desktop starts them", () => {
  test("with the window closed, a link re-creates it on the place", { timeout: 90000 }, async () => {
    const running = startOwn();
    const menu = await trayMenu(running.pid);
    assert.deepEqual(Object.keys(menu.items), ["Show Quorvel", "Quit"]);
    await waitUntil(async () => (await windows("count", running.pid)) === 1, {
      what: "the main window",
    });
    await windows("close", running.pid);
    await waitUntil(async () => (await windows("count", running.pid)) === 0, {
      what: "the window to close",
    });
    assert.deepEqual(instances(), [running.pid], "closing the window does not end the program");

    const again = await startAgain(["quorvel://open/sprints/8"]);
    assert.equal(again.code, 0, again.stderr);
    await webApp.waitFor("/sprints/8");
    await waitUntil(async () => (await windows("count", running.pid)) === 1, {
      what: "the window to come back",
    });

    await chooseMenuItem(menu, "Quit");
    assert.deepEqual(await running.exited, { code: 0, signal: null }, running.stderrText);
    assert.ok(!existsSync(socketPath), "the instance removes its socket when it quits");
  });

  test("after the running instance is killed, the next start comes up normally", { timeout: 90000 }, async () => {
    const crashing = startOwn();
    await trayMenu(crashing.pid);
    crashing.kill("SIGKILL");
    assert.equal((await crashing.exited).signal, "SIGKILL");
    assert.ok(existsSync(socketPath), "a crash leaves its socket behind");

    const next = startOwn();
    const menu = await trayMenu(next.pid);
    const later = await startAgain(["quorvel://open/after-crash"]);
    assert.equal(later.code, 0, later.stderr);
    await webApp.waitFor("/after-crash");
    assert.deepEqual(instances(), [next.pid]);

    await chooseMenuItem(menu, "Quit");
    assert.deepEqual(await next.exited, { code: 0, signal: null }, next.stderrText);
  });

  test("twenty starts with no instance running leave exactly one", { timeout: 90000 }, async () => {
    const starts = Array.from({ length: 20 }, (_, i) => startOwn([`quorvel://open/race/${i}`]));
    const settled = await waitUntil(
      async () => {
        const outcomes = await Promise.all(
          starts.map((child) => Promise.race([child.exited, sleep(50).then(() => null)])),
        );
        const running = outcomes.filter((outcome) => outcome === null).length;
        return outcomes.length - running === 19 ? outcomes : false;
      },
      { timeout: 60000, what: "nineteen of the twenty starts to end" },
    );
    const survivor = starts[settled.indexOf(null)];
    settled.forEach((outcome, i) => {
      if (outcome) assert.deepEqual(outcome, { code: 0, signal: null }, starts[i].stderrText);
    });
    assert.deepEqual(instances(), [survivor.pid]);

    const menu = await trayMenu(survivor.pid);
    await chooseMenuItem(menu, "Quit");
    assert.deepEqual(await survivor.exited, { code: 0, signal: null }, survivor.stderrText);
  });
});
