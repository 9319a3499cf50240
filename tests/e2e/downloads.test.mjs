// Downloads as a browser does them, in the real window: a stand-in web app on loopback
// offers attachments, a file type the engine cannot show, blob: and data: exports and a
// 50 MB file sent slowly. Files land in ~/Downloads of the test's own home (no XDG download
// folder is configured there), an existing file is never touched, the bar above the page
// says how each goes (named in the program's debug output, G_MESSAGES_DEBUG=quorvel), and
// its buttons are pressed from the keyboard with real X input. (The bar as a screen reader and
// the keyboard meet it, folding and Retry: bar.test.mjs.) "Open" reaches a recording
// default handler and "Show in folder" a stand-in file manager on the test's session bus.
import assert from "node:assert/strict";
import { existsSync, mkdirSync, readdirSync, readFileSync, renameSync, rmSync, statSync, symlinkSync, writeFileSync } from "node:fs";
import path from "node:path";
import { setTimeout as sleep } from "node:timers/promises";
import { after, before, describe, test } from "node:test";
import { clickWindow, shootWindow, startFileManager, typeInTopWindow, typeInWindow, windows } from "./lib/desktop.mjs";
import { WatchedProgram } from "./lib/devserver.mjs";
import { packagedOrigin, programPid } from "./lib/program.mjs";
import { LoopbackApp } from "./lib/loopback_app.mjs";
import { installRecordingHandler } from "./lib/recording_handler.mjs";
import { waitUntil } from "./lib/webdriver.mjs";

const home = process.env.HOME;
const downloads = path.join(home, "Downloads");
const BIG = 50 * 1000 * 1000;
// One transparent pixel.
const PIXEL = Buffer.from(
  "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR4nGNgYGD4DwABBAEAwS2OUAAAAABJRU5ErkJggg==",
  "base64",
);
const opened = installRecordingHandler(["text/plain", "inode/directory"]);

// The web app: /save/<name> sends <name> as an attachment, /zip a type the engine cannot
// show, /image.png an image it shows, /big 50 MB over about 25 s, /exports a page whose
// buttons save a blob: and a data: address through links with `download`.
class WebApp extends LoopbackApp {
  answer(request, response) {
    const url = new URL(request.url, "http://x");
    if (url.pathname.startsWith("/save/")) {
      const name = decodeURIComponent(url.pathname.slice("/save/".length));
      response.writeHead(200, {
        "Content-Type": "application/octet-stream",
        "Content-Disposition": `attachment; filename="${name}"`,
      });
      return response.end(`new ${name} ${url.searchParams.get("n") ?? ""}`);
    }
    if (url.pathname === "/zip") {
      response.writeHead(200, { "Content-Type": "application/zip" });
      return response.end("PK\x03\x04 not much of an archive");
    }
    if (url.pathname === "/big") return this.big(response);
    if (url.pathname === "/broken") {
      // A tenth of what it promised, then the connection drops.
      response.writeHead(200, {
        "Content-Type": "application/octet-stream",
        "Content-Disposition": 'attachment; filename="broken.bin"',
        "Content-Length": String(1_000_000),
      });
      response.write(Buffer.alloc(100_000, 1));
      setTimeout(() => response.socket?.destroy(), 300);
      return;
    }
    if (url.pathname === "/image.png") {
      response.writeHead(200, { "Content-Type": "image/png" });
      return response.end(PIXEL);
    }
    if (url.pathname === "/exports") {
      response.writeHead(200, { "Content-Type": "text/html; charset=utf-8" });
      return response.end(`<!doctype html><title>Exports</title><h1>Exports</h1>
        <button onclick="exportData()"
          style="position: fixed; inset: 0; width: 100vw; height: 100vh">Save notes</button>
        <script>
          function save(href, name) {
            const link = document.createElement("a");
            link.href = href;
            link.download = name;
            document.body.append(link);
            link.click();
          }
          function exportCsv() {
            save(URL.createObjectURL(new Blob(["a,b\\n1,2\\n"], { type: "text/csv" })), "export.csv");
          }
          function exportData() { save("data:text/plain;charset=utf-8,made%20here", "notes.txt"); }
        </script>`);
    }
    response.writeHead(200, { "Content-Type": "text/html; charset=utf-8" });
    response.end(`<!doctype html><title>Quorvel</title><h1 id="web-app">Quorvel web app</h1>`);
  }

  // 50 MB in 500 pieces of 100 kB, one every 50 ms: long enough to watch and to cancel.
  big(response) {
    response.writeHead(200, {
      "Content-Type": "application/octet-stream",
      "Content-Disposition": 'attachment; filename="big.bin"',
      "Content-Length": String(BIG),
    });
    const piece = Buffer.alloc(BIG / 500, 7);
    let sent = 0;
    const timer = setInterval(() => {
      if (response.destroyed || sent === 500) {
        clearInterval(timer);
        if (!response.destroyed) response.end();
        return;
      }
      response.write(piece);
      sent += 1;
    }, 50);
    response.on("close", () => clearInterval(timer));
  }
}

let program;
let app;
let fileManager;
const bounded = { timeout: 90000 };

before(async () => {
  app = await new WebApp().listen();
  fileManager = await startFileManager();
  process.env.G_MESSAGES_DEBUG = "quorvel";
  program = await WatchedProgram.launch();
  await program.waitForPage(packagedOrigin);
  await program.session.navigate(`${app.origin}/`);
  await program.waitForPage(app.origin);
}, bounded);
after(async () => {
  await program?.close();
  await fileManager?.stop();
  await app?.close();
});

function seenSince(since, text) {
  return program.captured.slice(since).filter((line) => line.includes(text)).length;
}

function names(folder = downloads) {
  return existsSync(folder) ? readdirSync(folder).sort() : [];
}

// Starts a download by going to its address. This stand-in web app serves on an origin of its
// own, not the build's web app, where the window lets no script of the page take it anywhere:
// the driver goes there instead, as the web app's own script does within its origin.
async function download(pathname) {
  await program.session.navigate(`${app.origin}${pathname}`);
}

async function arrived(name, what = name) {
  await waitUntil(() => names().includes(name), { timeout: 20000, what: `${what} to arrive` });
  // Landed means complete: the file only gets its name once written.
  return readFileSync(path.join(downloads, name), "utf8");
}

describe("where downloads land", () => {
  test("without an XDG download folder: ~/Downloads, made for it, and nothing new in the home", bounded, async () => {
    const before = readdirSync(home).sort();
    const since = program.captured.length;
    await download("/save/first.txt");
    assert.equal(await arrived("first.txt"), "new first.txt ");
    assert.deepEqual(readdirSync(home).sort(), [...before, "Downloads"].sort());
    assert.equal(statSync(downloads).mode & 0o777, 0o700);
    assert.equal(statSync(path.join(downloads, "first.txt")).mode & 0o111, 0, "nothing downloaded is executable");
    await waitUntil(() => seenSince(since, "download bar: finished") === 1, { what: "the finished bar" });
    // The page stays where it was.
    assert.equal(await program.session.url(), `${app.origin}/`);
  });

  test("Open hands the file to its default handler, Show in folder asks the file manager", bounded, async () => {
    const landed = path.join(downloads, "first.txt");
    const file = `file://${landed}`;
    // Once it has folded into the line of finished downloads, that line's Show lists it with
    // its own Open and Show in folder.
    await waitUntil(() => seenSince(0, "download bar: 1 download finished") === 1, {
      timeout: 20000,
      what: "the download to fold into the finished line",
    });
    await typeInWindow(programPid(program), "alt+s");
    await waitUntil(() => seenSince(0, "download bar: 1 download finished, listed") === 1, {
      what: "the list of finished downloads",
    });
    await typeInWindow(programPid(program), "alt+o");
    // GIO hands a local file to a handler of %u as its path.
    await waitUntil(() => opened().length > 0, { what: "the default handler to get the file" });
    assert.ok([file, landed].includes(opened()[0]), opened()[0]);
    await typeInWindow(programPid(program), "alt+f");
    await waitUntil(() => fileManager.lines.includes(`show ${file}`), { what: "the file manager to be asked" });
    assert.equal(opened().length, 1);
    // Without a file manager on the bus, the folder opens with its default handler.
    await fileManager.stop();
    await typeInWindow(programPid(program), "alt+f");
    await waitUntil(() => opened().length === 2, { what: "the folder to reach the default handler" });
    assert.ok([`file://${downloads}`, downloads].includes(opened()[1]), opened()[1]);
  });

  test("a name that already exists leaves the user's file byte for byte and lands as name (1).ext", bounded, async () => {
    const own = Buffer.from("%PDF-1.4 the user's own edited report\n");
    const theirs = path.join(downloads, "report.pdf");
    writeFileSync(theirs, own);
    const { ino, mtimeMs } = statSync(theirs);
    await download("/save/report.pdf?n=1");
    assert.equal(await arrived("report (1).pdf"), "new report.pdf 1");
    await download("/save/report.pdf?n=2");
    assert.equal(await arrived("report (2).pdf"), "new report.pdf 2");
    assert.deepEqual(readFileSync(theirs), own);
    assert.deepEqual([statSync(theirs).ino, statSync(theirs).mtimeMs], [ino, mtimeMs], "the same file, untouched");
    await t_shot("download-bar-finished");
  });

  test("names that reach out of the folder or hide are made plain", bounded, async () => {
    await download(`/save/${encodeURIComponent("../../.bashrc")}`);
    assert.equal(await arrived("bashrc"), "new ../../.bashrc ");
    assert.ok(!existsSync(path.join(home, ".bashrc")));
  });

  test("a type the engine cannot show is saved; an image stays in the window", bounded, async () => {
    await download("/zip");
    await waitUntil(() => names().some((name) => name.startsWith("zip")), { what: "the archive" });
    const before = names();
    await program.session.navigate(`${app.origin}/image.png`);
    await program.waitForPage(`${app.origin}/image.png`);
    assert.equal(await program.session.execute("return document.images.length"), 1, "the image is shown");
    await sleep(500);
    assert.deepEqual(names(), before, "and not saved");
    await program.session.navigate(`${app.origin}/`);
  });

  test("blob: and data: exports land under the names the page gave", bounded, async () => {
    const since = program.captured.length;
    await program.session.navigate(`${app.origin}/exports`);
    await program.session.execute("exportCsv()");
    assert.equal(await arrived("export.csv"), "a,b\n1,2\n");
    // A data: link is followed only on the user's own click (a script's is refused): a real
    // click on the page's window-filling button. The user's own downloads never ask.
    await clickWindow(programPid(program));
    assert.equal(await arrived("notes.txt"), "made here");
    await clickWindow(programPid(program));
    assert.equal(await arrived("notes (1).txt"), "made here");
    assert.equal(seenSince(since, "wants to download several files"), 0);
    await program.session.execute("exportData()");
    await sleep(500);
    assert.ok(!names().includes("notes (2).txt"), "a script's data: link saves nothing");
    assert.equal(await program.session.url(), `${app.origin}/exports`);
    // The page's own second export in this page load asks first; Allow lets it land.
    await program.session.execute("exportCsv()");
    await waitUntil(() => seenSince(since, `download bar: ${app.origin} wants to download several files`) === 1, {
      timeout: 20000,
      what: "the question about several files",
    });
    assert.ok(!names().includes("export (1).csv"), "nothing lands before the answer");
    await t_shot("download-several-files-question");
    await typeInWindow(programPid(program), "alt+a");
    assert.equal(await arrived("export (1).csv"), "a,b\n1,2\n");
    assert.equal(seenSince(since, "download bar: several files allowed"), 1);
  });
});

// A screenshot of the window with its bar, named in the test's output.
async function t_shot(name) {
  const file = await shootWindow(programPid(program), name);
  process.stderr.write(`screenshot: ${file}\n`);
  return file;
}

describe("a long download", () => {
  test("shows its progress, and Cancel removes the partial file", bounded, async () => {
    const since = program.captured.length;
    const before = names();
    await download("/big");
    const partial = () => names().filter((name) => !before.includes(name));
    await waitUntil(
      () => partial().some((name) => name.startsWith(".big.bin.") && statSync(path.join(downloads, name)).size > 2_000_000),
      { timeout: 20000, what: "the partial file to grow" },
    );
    assert.equal(seenSince(since, "download bar: running"), 1);
    await t_shot("download-bar-running");
    await typeInWindow(programPid(program), "alt+c");
    await waitUntil(() => seenSince(since, "download bar: cancelled") === 1, { what: "the cancelled bar" });
    await waitUntil(() => partial().length === 0, { what: "the partial file to go" });
    assert.ok(!names().includes("big.bin"));
  });
});

describe("a connection that drops", () => {
  test("shows the failure and leaves no partial file", bounded, async () => {
    const before = names();
    const since = program.captured.length;
    await download("/broken");
    await waitUntil(() => seenSince(since, "download bar: failed: Connection lost") === 1, { what: "the failure bar" });
    await waitUntil(() => names().length === before.length, { what: "the partial file to go" });
    assert.deepEqual(names(), before);
  });
});

describe("a download folder replaced by a link while a download runs", () => {
  test("leaves nothing behind in the folder it was made in, and nothing where the link points", bounded, async () => {
    const moved = path.join(home, "Downloads.moved");
    const elsewhere = path.join(home, "elsewhere");
    const since = program.captured.length;
    const before = names();
    await download("/big");
    const partial = (folder) => names(folder).filter((name) => name.startsWith(".big.bin."));
    await waitUntil(
      () => partial(downloads).some((name) => statSync(path.join(downloads, name)).size > 2_000_000),
      { timeout: 20000, what: "the partial file to grow" },
    );
    assert.ok(partial(downloads).length >= 1);
    renameSync(downloads, moved);
    mkdirSync(elsewhere);
    symlinkSync(elsewhere, downloads);
    try {
      await typeInWindow(programPid(program), "alt+c");
      await waitUntil(() => seenSince(since, "download bar: cancelled") === 1, { what: "the cancelled bar" });
      await waitUntil(() => partial(moved).length === 0, { what: "the partial files to go from the moved folder" });
      assert.deepEqual(names(moved), before);
      assert.deepEqual(names(elsewhere), []);
    } finally {
      rmSync(downloads, { force: true });
      rmSync(elsewhere, { recursive: true, force: true });
      renameSync(moved, downloads);
    }
  });
});

describe("a download folder that cannot be written", () => {
  test("shows why in the bar and writes nothing anywhere", bounded, async () => {
    const kept = path.join(home, "Downloads.kept");
    renameSync(downloads, kept);
    // Modes do not hold root back: a file where the folder should be does.
    if (process.getuid() === 0) writeFileSync(downloads, "not a folder");
    else mkdirSync(downloads, { mode: 0o500 });
    const before = readdirSync(home).sort();
    const since = program.captured.length;
    try {
      await download("/save/lost.txt");
      await waitUntil(() => seenSince(since, "download bar: failed: Download folder not writable") === 1, {
        what: "the failure bar",
      });
      await t_shot("download-bar-failed");
      assert.deepEqual(readdirSync(home).sort(), before);
      assert.ok(!existsSync(path.join(kept, "lost.txt")));
    } finally {
      rmSync(downloads, { recursive: true, force: true });
      renameSync(kept, downloads);
    }
  });
});

describe("closing with a download running", () => {
  async function closeAndExpectTheQuestion(pid, since, count) {
    assert.equal(await windows("close", pid), 1);
    await waitUntil(() => seenSince(since, "downloads question shown") === count, { what: "the question" });
    await waitUntil(async () => (await windows("count", pid)) === 2, { what: "the question's window" });
  }

  test("asks; keeping it keeps the window and the download, cancelling closes and leaves nothing", bounded, async () => {
    const pid = programPid(program);
    const since = program.captured.length;
    const before = names();
    await download("/big");
    await waitUntil(() => seenSince(since, "download bar: running") === 1, { what: "the download to start" });
    await closeAndExpectTheQuestion(pid, since, 1);
    await typeInTopWindow(pid, "Escape");
    await waitUntil(async () => (await windows("count", pid)) === 1, { what: "the question to go" });
    await sleep(500);
    assert.equal(await windows("count", pid), 1, "the window stays");
    assert.equal(seenSince(since, "download bar: cancelled"), 0, "the download goes on");

    await closeAndExpectTheQuestion(pid, since, 2);
    await typeInTopWindow(pid, "alt+c");
    await waitUntil(async () => (await windows("count", pid)) === 0, { what: "the window to close" });
    await waitUntil(() => names().length === before.length, { what: "the partial file to go" });
    assert.deepEqual(names(), before);
  });
});
