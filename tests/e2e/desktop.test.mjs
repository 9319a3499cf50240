// ctest: RESOURCE_LOCK devserver
// The program among other processes: a link that starts it, later starts handed to the
// running instance, quorvel links, a crash of the running instance, many starts at once, and
// "Quit" in the tray menu chosen over D-Bus the way a StatusNotifier panel chooses it.
import assert from "node:assert/strict";
import { existsSync } from "node:fs";
import { setTimeout as sleep } from "node:timers/promises";
import { after, before, describe, test } from "node:test";
import {
  chooseMenuItem,
  instances,
  serveWebAppForFile,
  socketPath,
  startAgain,
  startOwn,
  trayMenu,
} from "./lib/desktop.mjs";
import { Program } from "./lib/program.mjs";
import { waitUntil } from "./lib/webdriver.mjs";

const served = serveWebAppForFile();
const appUrl = process.env.QUORVEL_E2E_APP_URL;


describe("a link that starts the program", () => {
  let program;
  after(async () => {
    await program?.close();
    for (const pid of instances()) process.kill(pid, "SIGKILL");
    await waitUntil(() => instances().length === 0, { what: "the driven program to end" });
  });

  test("opens its first link once the program is up; other arguments are not acted on", { timeout: 90000 }, async () => {
    // As a desktop starts it for a clicked link, plus what else a command line may carry.
    const args = ["/sprints/3", "quorvel://open/sprints/9", "quorvel://open/sprints/10"];
    program = await Program.start({ args, page: `${appUrl}/sprints/9` });
    assert.equal(await program.session.url(), `${appUrl}/sprints/9`);
    await program.screenshot("first-start-link");
    await sleep(500);
    // The sign-in page may have asked the desktop API for updates before it was replaced.
    assert.deepEqual(served.webApp.paths.filter((p) => !p.startsWith("/api/")), ["/sprints/9"]);
    assert.deepEqual(instances().length, 1);
  });
});

describe("a later start while the program runs", () => {
  let program;
  before(async () => {
    program = await Program.start();
    // The sign-in page asks the desktop API for updates as it starts; on a loaded machine
    // that request can come late, so it is awaited here rather than counted against a link.
    const checked = () => served.webApp.paths.some((p) => p.startsWith("/api/desktop/v1/app/update"));
    await waitUntil(checked, { what: "the sign-in page's update check" });
  });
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
    await served.webApp.waitFor("/sprints/7");
    await waitUntil(async () => (await program.session.url()) === `${appUrl}/sprints/7`, {
      what: "the window to show the place",
    });
    assert.equal(instances().length, 1);
  });

  test("quorvel://login changes nothing; the next link still opens", { timeout: 90000 }, async () => {
    const before = served.webApp.paths.length;
    const login = await startAgain(["quorvel://login"]);
    assert.equal(login.code, 0, login.stderr);
    const next = await startAgain(["quorvel://team/board"]);
    assert.equal(next.code, 0, next.stderr);
    await served.webApp.waitFor("/team/board");
    // Starts are served in turn, so anything the login link loaded would come first. Update
    // checks are left out: programs of other test files ask this port for them too.
    assert.deepEqual(
      served.webApp.paths.slice(before).filter((p) => !p.startsWith("/api/")),
      ["/team/board"],
    );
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
    await waitUntil(() => served.webApp.paths.some((p) => p.startsWith("/burst/")), {
      what: "one of the burst links to open",
    });
  });
});

describe("instances started as the desktop starts them", () => {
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
    await served.webApp.waitFor("/after-crash");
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
    for (const [i, outcome] of settled.entries())
      if (outcome) assert.deepEqual(outcome, { code: 0, signal: null }, starts[i].stderrText);
    assert.deepEqual(instances(), [survivor.pid]);

    const menu = await trayMenu(survivor.pid);
    await chooseMenuItem(menu, "Quit");
    assert.deepEqual(await survivor.exited, { code: 0, signal: null }, survivor.stderrText);
  });
});
