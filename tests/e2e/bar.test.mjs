// e2e: accessibility
// The window's bar as a user with a screen reader and the keyboard meets it: read through
// at-spi (every control named, "Open" naming its file, progress named with its value),
// reached with F6 and left with Shift+F6 by real X input, taking no more than a third of the
// window however many downloads run, folding finished downloads into one line, and offering
// Retry after a dropped connection. A stand-in web app on loopback serves the files; the bar's
// changes are named in the program's debug output (G_MESSAGES_DEBUG=quorvel).
import assert from "node:assert/strict";
import { execFile } from "node:child_process";
import { existsSync, readdirSync, readFileSync } from "node:fs";
import path from "node:path";
import { promisify } from "node:util";
import { after, before, describe, test } from "node:test";
import { accessibleTree, shootWindow, typeInWindow } from "./lib/desktop.mjs";
import { WatchedProgram } from "./lib/devserver.mjs";
import { packagedOrigin, programPid } from "./lib/program.mjs";
import { LoopbackApp } from "./lib/loopback_app.mjs";
import { installRecordingHandler } from "./lib/recording_handler.mjs";
import { waitUntil } from "./lib/webdriver.mjs";

const run = promisify(execFile);
const downloads = path.join(process.env.HOME, "Downloads");
const opened = installRecordingHandler(["text/plain"]);

// /save/<name>: <name> as an attachment at once. /flaky/<name>: the first request sends part
// of what it promised and drops the connection, every later one sends it whole.
// /endless/<name>: a large file whose bytes come one a second, never all of them.
class WebApp extends LoopbackApp {
  asked = new Map();
  endless = new Set();

  answer(request, response) {
    const url = new URL(request.url, "http://x");
    const [, kind, name] = url.pathname.split("/");
    const attachment = (length) => ({
      "Content-Type": "application/octet-stream",
      "Content-Disposition": `attachment; filename="${name}"`,
      ...(length ? { "Content-Length": String(length) } : {}),
    });
    if (kind === "save") {
      response.writeHead(200, attachment());
      return response.end(`saved ${name}\n`);
    }
    if (kind === "flaky") {
      const body = `all of ${name}\n`.repeat(20_000);
      const times = (this.asked.get(name) ?? 0) + 1;
      this.asked.set(name, times);
      response.writeHead(200, attachment(Buffer.byteLength(body)));
      if (times > 1) return response.end(body);
      response.write(body.slice(0, 50_000));
      setTimeout(() => response.socket?.destroy(), 300);
      return;
    }
    if (kind === "endless") {
      response.writeHead(200, attachment(1_000_000_000));
      response.write(Buffer.alloc(64 * 1024, 1));
      const timer = setInterval(() => response.write("x"), 1000);
      this.endless.add(response);
      response.on("close", () => {
        clearInterval(timer);
        this.endless.delete(response);
      });
      return;
    }
    response.writeHead(200, { "Content-Type": "text/html; charset=utf-8" });
    response.end(`<!doctype html><title>Quorvel</title><h1>Quorvel web app</h1>`);
  }
}

let program;
let app;
// The engine keeps at most six connections to one host and port, as browsers do: downloads
// that never end come from servers of their own, five each.
let endlessServers = [];
const bounded = { timeout: 120000 };

before(async () => {
  app = await new WebApp().listen();
  endlessServers = [await new WebApp().listen(), await new WebApp().listen()];
  process.env.G_MESSAGES_DEBUG = "quorvel";
  program = await WatchedProgram.launch();
  await program.waitForPage(packagedOrigin);
  await program.session.navigate(`${app.origin}/`);
  await program.waitForPage(app.origin);
}, bounded);
after(async () => {
  // What still runs ends (the engine says the connection was lost) before the window closes.
  const open = endlessServers.flatMap((server) => [...server.endless]);
  const since = program?.captured.length ?? 0;
  for (const response of open) response.socket?.destroy();
  await waitUntil(() => seen("download bar: failed", since) === open.length, { what: "the last downloads to end" }).catch(
    () => {},
  );
  await program?.close();
  await app?.close();
  for (const server of endlessServers) await server.close();
});

const pid = () => programPid(program);
const seen = (text, since = 0) => program.captured.slice(since).filter((line) => line.includes(text)).length;
const names = () => (existsSync(downloads) ? readdirSync(downloads).sort() : []);

async function download(pathname) {
  await program.session.navigate(`${app.origin}${pathname}`);
}

// The bar's controls as a screen reader finds them: push buttons and progress bars that are
// on the screen, in the order it reads them (the tree's order).
async function controls() {
  const tree = await accessibleTree(pid());
  return tree.filter(
    (object) => ["push button", "progress bar"].includes(object.role) && object.states.includes("showing"),
  );
}
async function labels() {
  return (await accessibleTree(pid())).filter((object) => object.role === "label").map((object) => object.name);
}
async function focused() {
  return (await accessibleTree(pid())).find((object) => object.states.includes("focused"));
}
async function focusedName(wanted) {
  let last;
  await waitUntil(
    async () => {
      last = (await focused())?.name;
      return last === wanted;
    },
    { what: `the keyboard focus on "${wanted}" (on "${last}")` },
  );
}

async function geometry() {
  const { stdout } = await run(process.env.QUORVEL_E2E_X11_TOOL, ["geometry", String(pid())]);
  const [width, height] = stdout.trim().split("\n")[0].split("+")[0].split("x").map(Number);
  return { width, height };
}

async function shot(name) {
  const file = await shootWindow(pid(), name);
  process.stderr.write(`screenshot: ${file}\n`);
}

describe("finished downloads", () => {
  test("fold into one line, whose list offers Open and Show in folder for each, by keyboard", bounded, async () => {
    const since = program.captured.length;
    for (const name of ["a.txt", "b.txt", "c.txt"]) {
      await download(`/save/${name}`);
      await waitUntil(() => names().includes(name), { what: `${name} to arrive` });
    }
    // Each is its own row with Open naming its file until it folds.
    await waitUntil(async () => (await controls()).some((control) => control.name === "Open c.txt"), {
      what: "the finished row of c.txt",
    });
    await waitUntil(() => seen("download bar: 3 downloads finished", since) === 1, {
      timeout: 20000,
      what: "the three to fold into one line",
    });
    await waitUntil(async () => (await labels()).includes("3 downloads finished"), { what: "the summary line" });
    assert.deepEqual(
      (await controls()).map((control) => control.name),
      ["Show finished downloads", "Clear finished downloads"],
      "the summary line alone, every control named",
    );
    await shot("bar-folded");

    // F6 from the page to the bar's first control; Return opens the list, and Tab goes
    // through it as it is shown: top to bottom, left to right.
    await typeInWindow(pid(), "F6");
    await focusedName("Show finished downloads");
    await typeInWindow(pid(), "Return");
    await focusedName("Hide finished downloads");
    const order = [
      "Clear finished downloads",
      "Open a.txt",
      "Show a.txt in folder",
      "Open b.txt",
      "Show b.txt in folder",
      "Open c.txt",
    ];
    for (const name of order) {
      await typeInWindow(pid(), "Tab");
      await focusedName(name);
    }
    await shot("bar-folded-list");
    await typeInWindow(pid(), "Return");
    await waitUntil(() => opened().length === 1, { what: "the default handler to get c.txt" });
    assert.ok(opened()[0].endsWith("/Downloads/c.txt"), opened()[0]);

    // Shift+Tab back to the line's × clears them: no bar is left.
    for (let i = 1; i < order.length; i += 1) await typeInWindow(pid(), "shift+Tab");
    await focusedName("Clear finished downloads");
    await typeInWindow(pid(), "Return");
    await waitUntil(async () => (await controls()).length === 0, { what: "the bar to go" });
  });
});

describe("a connection that drops", () => {
  test("offers Retry, which lands the whole file from the same address", bounded, async () => {
    const since = program.captured.length;
    await download("/flaky/report.csv");
    await waitUntil(() => seen("download bar: failed: Connection lost", since) === 1, { what: "the failure" });
    await waitUntil(async () => (await controls()).some((control) => control.name === "Retry report.csv"), {
      what: "Retry, naming the file",
    });
    assert.deepEqual(
      (await controls()).map((control) => control.name),
      ["Retry report.csv", "Dismiss report.csv"],
    );
    assert.ok((await labels()).includes("Connection lost"));
    assert.ok(!names().includes("report.csv"));
    await shot("bar-failed");
    await typeInWindow(pid(), "alt+t");
    await waitUntil(() => names().includes("report.csv"), { timeout: 20000, what: "report.csv to land" });
    assert.equal(readFileSync(path.join(downloads, "report.csv"), "utf8"), "all of report.csv\n".repeat(20_000));
    assert.equal(app.asked.get("report.csv"), 2, "asked again from the same address");
    assert.equal(seen("download bar: finished", since), 1);
    await waitUntil(() => seen("download bar: 1 download finished", since) === 1, {
      timeout: 20000,
      what: "report.csv to fold",
    });
  });
});

describe("downloads that never end", () => {
  test("ten leave the window its size and the page at least two thirds of it", bounded, async () => {
    const since = program.captured.length;
    const window = await geometry();
    for (let n = 1; n <= 10; n += 1) {
      const server = endlessServers[n % 2];
      await program.session.navigate(`${server.origin}/endless/endless-${n}.bin`);
      await waitUntil(() => seen("download bar: running", since) === n, { what: `download ${n} to run` });
    }
    await waitUntil(() => seen("download bar: 7 more", since) >= 1, { what: "the line of those that wait" });
    // Progress shows once the engine reports bytes.
    await waitUntil(
      async () => (await controls()).filter((control) => control.role === "progress bar").length === 3,
      { what: "three rows with progress" },
    );
    const shown = await controls();
    assert.deepEqual(
      shown.map((control) => control.name),
      [
        "Downloading endless-1.bin",
        "Cancel endless-1.bin",
        "Downloading endless-2.bin",
        "Cancel endless-2.bin",
        "Downloading endless-3.bin",
        "Cancel endless-3.bin",
        "Show all downloads",
        "Show finished downloads",
        "Clear finished downloads",
      ],
    );
    for (const progress of shown.filter((control) => control.role === "progress bar"))
      assert.match(progress.value, /^0\.\d\d \d+ %$/, `${progress.name} has its value`);
    assert.deepEqual(await geometry(), window, "the window keeps its size");
    const page = await program.session.execute("return window.innerHeight");
    assert.ok(page >= (window.height * 2) / 3, `the page keeps ${page} of ${window.height} px`);
    process.stderr.write(`ten running: window ${window.width}x${window.height}, page ${page} px high\n`);
    await shot("bar-running");

    // All of them shown scroll within the same third.
    await typeInWindow(pid(), "alt+a");
    await waitUntil(
      async () => (await controls()).some((control) => control.name === "Show fewer downloads"),
      { what: "every download listed" },
    );
    assert.deepEqual(await geometry(), window, "the window keeps its size");
    const listed = await program.session.execute("return window.innerHeight");
    assert.ok(listed >= (window.height * 2) / 3, `the page keeps ${listed} of ${window.height} px`);
    process.stderr.write(`ten listed: page ${listed} px high\n`);
    await shot("bar-running-all");

    // F6 into the bar, Shift+F6 back to the page, and F6 from the bar to the page too.
    await program.session.execute("document.body.tabIndex = -1; document.body.focus()");
    await typeInWindow(pid(), "F6");
    await focusedName("Cancel endless-1.bin");
    await typeInWindow(pid(), "shift+F6");
    await waitUntil(async () => (await focused())?.role !== "push button", { what: "the keyboard back on the page" });
    assert.equal(await program.session.execute("return document.hasFocus()"), true);
    await typeInWindow(pid(), "F6");
    await focusedName("Cancel endless-1.bin");
    await typeInWindow(pid(), "F6");
    await waitUntil(async () => (await focused())?.role !== "push button", { what: "the keyboard back on the page" });
    // Return on the bar's Cancel cancels that one, and nothing else.
    await typeInWindow(pid(), "F6");
    await focusedName("Cancel endless-1.bin");
    await typeInWindow(pid(), "Return");
    await waitUntil(() => seen("download bar: cancelled", since) === 1, { what: "the first to be cancelled" });
  });
});
