// ctest: RESOURCE_LOCK devserver
// The way back to a closed window while the program stays in a panel's tray: "Show Quorvel"
// and a later start without a link make the window again as the program starts with it, on
// the sign-in page, which with a saved session goes on to the web app.
import assert from "node:assert/strict";
import { rmSync } from "node:fs";
import { after, before, test } from "node:test";
import { DevServer, WatchedProgram, devOrigin, saveSignedInSession } from "./lib/devserver.mjs";
import {
  chooseMenuItem,
  instances,
  startAgain,
  startStatusNotifierHost,
  trayMenu,
  windows,
} from "./lib/desktop.mjs";
import { packagedOrigin, sessionFile } from "./lib/program.mjs";
import { waitUntil } from "./lib/webdriver.mjs";

const email = "grace.hopper@example.com";

let devserver;
let host;
before(
  async () => {
    devserver = await DevServer.start();
    host = await startStatusNotifierHost();
  },
  { timeout: 300000 },
);
after(async () => {
  await host?.stop();
  await devserver?.stop();
});

// What the window shows, once it shows it: the sign-in page's e-mail form, or the web app.
const signInPage = {
  what: "the sign-in page's e-mail form",
  async shown(program) {
    if (!(await program.session.url()).startsWith(packagedOrigin)) return false;
    const panels = await program.session.execute(`
      return [...document.querySelectorAll("[data-panel]")]
        .filter((panel) => !panel.classList.contains("is-hidden"))
        .map((panel) => panel.dataset.panel);`);
    return panels.length === 1 && panels[0] === "home";
  },
};
const webApp = {
  what: "the signed-in web app",
  async shown(program) {
    if (!(await program.session.url()).startsWith(`${devOrigin}/app?ticket=`)) return false;
    const text = await program.session.execute(
      `return document.getElementById("signed-in")?.textContent ?? null`,
    );
    return text === `Signed in as ${email}`;
  },
};

// Waits for the program's one window to show the page; a window made again is a new
// browsing context, which the session follows first.
async function expectWindowOn(program, page) {
  await waitUntil(
    async () => {
      const handles = await program.session.windowHandles();
      if (handles.length !== 1) return false;
      await program.session.switchToWindow(handles[0]);
      return page.shown(program).catch(() => false);
    },
    { timeout: 20000, what: page.what },
  );
}

async function closeTheWindow(pid) {
  assert.equal(await windows("close", pid), 1);
  await waitUntil(async () => (await windows("count", pid)) === 0, { what: "the window to close" });
  assert.deepEqual(instances(), [pid], "closing the window leaves the program in the tray");
}

const cases = [
  { name: "without a saved session the window comes back on the sign-in page", saved: false, page: signInPage },
  { name: "with a saved session the window comes back on the web app", saved: true, page: webApp },
];

for (const { name, saved, page } of cases) {
  test(name, { timeout: 120000 }, async () => {
    rmSync(sessionFile(), { force: true });
    if (saved) await saveSignedInSession(email);
    const registered = host.lines.length;
    const program = await WatchedProgram.launch();
    try {
      await expectWindowOn(program, page);
      const [pid] = instances();
      const menu = await trayMenu(pid);
      await waitUntil(() => host.lines.slice(registered).some((line) => line.startsWith("item ")), {
        what: "the tray item to register with the watcher",
      });

      await closeTheWindow(pid);
      await chooseMenuItem(menu, "Show Quorvel");
      await expectWindowOn(program, page);

      await closeTheWindow(pid);
      const again = await startAgain([]);
      assert.equal(again.code, 0, again.stderr);
      await expectWindowOn(program, page);
      assert.deepEqual(instances(), [pid], "the later start handed over to the running program");
    } finally {
      await program.close();
    }
  });
}
