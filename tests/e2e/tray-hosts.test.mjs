// ctest: RESOURCE_LOCK devserver
// The last window on the desktops people run: with no tray host (stock GNOME) closing the
// window ends the program, since nothing would be left to reach it by; with a panel that
// shows tray icons, over StatusNotifier or XEmbed, the program stays and the icon's "Show
// Quorvel" and later starts bring the window back. Windows are closed as a window manager
// closes them. (window-back.test.mjs checks which page the window comes back on.)
import assert from "node:assert/strict";
import { existsSync } from "node:fs";
import { setTimeout as sleep } from "node:timers/promises";
import { describe, test } from "node:test";
import {
  chooseMenuItem,
  instances,
  serveWebAppForFile,
  socketPath,
  startAgain,
  startOwn,
  startStatusNotifierHost,
  startXembedTray,
  trayMenu,
  windows,
} from "./lib/desktop.mjs";
import { waitUntil } from "./lib/webdriver.mjs";

const appUrl = process.env.QUORVEL_E2E_APP_URL;
const served = serveWebAppForFile();


// Starts the program as the application menu does and waits for its window and tray item.
async function startWithWindow() {
  const running = startOwn();
  const menu = await trayMenu(running.pid);
  await waitUntil(async () => (await windows("count", running.pid)) === 1, { what: "the main window" });
  return { running, menu };
}

async function closeWindow(pid) {
  assert.equal(await windows("close", pid), 1);
}

async function expectStillRunning(pid) {
  await waitUntil(async () => (await windows("count", pid)) === 0, { what: "the window to close" });
  await sleep(1000);
  assert.deepEqual(instances(), [pid], "closing the window leaves the program in its tray");
}

async function expectEnded(running) {
  assert.deepEqual(await running.exited, { code: 0, signal: null }, running.stderrText);
  assert.ok(!existsSync(socketPath), "the instance removes its socket on its way out");
  assert.deepEqual(instances(), []);
}

describe("no tray host", () => {
  test("closing the window ends the program; the next start comes up with a window", { timeout: 90000 }, async () => {
    const first = await startWithWindow();
    await closeWindow(first.running.pid);
    await expectEnded(first.running);

    const next = await startWithWindow();
    assert.deepEqual(instances(), [next.running.pid], "the next start is a fresh instance");
    await closeWindow(next.running.pid);
    await expectEnded(next.running);
  });
});

describe("a service that has stopped answering", () => {
  test("does not keep the program running once its window is closed", { timeout: 90000 }, async () => {
    served.webApp.holdApi = true;
    try {
      const first = await startWithWindow();
      // The sign-in page's update check is taken and never answered.
      const pid = first.running.pid;
      await waitUntil(() => served.webApp.heldFrom(pid).length > 0, { what: "the update check to arrive" });
      await closeWindow(pid);
      // The client's own limit for the check is a minute; the program must not wait for it.
      const ended = await Promise.race([first.running.exited, sleep(20000).then(() => "still running")]);
      assert.deepEqual(ended, { code: 0, signal: null }, first.running.stderrText);
      assert.equal(
        served.webApp.heldFrom(pid).length,
        1,
        `one check, still unanswered when the program ended (${served.webApp.heldFrom(pid).join(", ")})`,
      );
      await expectEnded(first.running);

      const next = await startWithWindow();
      assert.deepEqual(instances(), [next.running.pid], "the next start is a fresh instance");
      await closeWindow(next.running.pid);
      await expectEnded(next.running);
    } finally {
      served.webApp.release();
    }
  });
});

describe("a StatusNotifier host on the session bus", () => {
  test("keeps the program after the window closes; a later start with a link re-creates it", { timeout: 90000 }, async () => {
    const host = await startStatusNotifierHost();
    try {
      const { running, menu } = await startWithWindow();
      assert.deepEqual(Object.keys(menu.items), ["Show Quorvel", "Quit"]);
      await waitUntil(() => host.lines.some((line) => line.startsWith("item ")), {
        what: "the tray item to register with the watcher",
      });
      await closeWindow(running.pid);
      await expectStillRunning(running.pid);

      const again = await startAgain(["quorvel://open/sprints/8"]);
      assert.equal(again.code, 0, again.stderr);
      await served.webApp.waitFor("/sprints/8");
      await waitUntil(async () => (await windows("count", running.pid)) === 1, {
        what: "the window to come back",
      });

      await chooseMenuItem(menu, "Quit");
      await expectEnded(running);
    } finally {
      await host.stop();
    }
  });

  test("a host that leaves while no window is open ends the program", { timeout: 90000 }, async () => {
    const host = await startStatusNotifierHost();
    let stopped = false;
    try {
      const { running } = await startWithWindow();
      await waitUntil(() => host.lines.some((line) => line.startsWith("item ")), {
        what: "the tray item to register with the watcher",
      });
      await closeWindow(running.pid);
      await expectStillRunning(running.pid);
      await host.stop();
      stopped = true;
      await expectEnded(running);
    } finally {
      if (!stopped) await host.stop();
    }
  });
});

async function expectWindowBack(pid) {
  await waitUntil(async () => (await windows("count", pid)) === 1, { what: "the window to come back" });
  assert.deepEqual(instances(), [pid]);
}

describe("an XEmbed tray on the display", () => {
  test("keeps the program after the window closes, brings it back, until the tray goes away", { timeout: 90000 }, async () => {
    const tray = await startXembedTray();
    let stopped = false;
    try {
      const { running, menu } = await startWithWindow();
      await closeWindow(running.pid);
      await expectStillRunning(running.pid);

      // "Show Quorvel" makes the window again, and so does a later start without a link.
      await chooseMenuItem(menu, "Show Quorvel");
      await expectWindowBack(running.pid);
      await closeWindow(running.pid);
      await expectStillRunning(running.pid);
      const again = await startAgain([]);
      assert.equal(again.code, 0, again.stderr);
      await expectWindowBack(running.pid);
      await closeWindow(running.pid);
      await expectStillRunning(running.pid);

      await tray.stop();
      stopped = true;
      await expectEnded(running);
    } finally {
      if (!stopped) await tray.stop();
    }
  });
});
