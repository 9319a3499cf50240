// The web engine's sandbox around the web process, which runs pages from the network. Where
// the system can give it, the web process runs under a system-call filter in namespaces of
// its own and cannot see the user's files, and every part of the program still works. Where
// it cannot (no bwrap, a bwrap refused its namespaces, no bus proxy), the program still
// starts with its sign-in page and says once on standard error that pages run without it.
import assert from "node:assert/strict";
import { existsSync, mkdirSync, readdirSync, readFileSync, readlinkSync, writeFileSync } from "node:fs";
import http from "node:http";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { after, before, describe, test } from "node:test";
import { Program, appDataDir, childrenOf, processStatus, webProcessesOf } from "./lib/program.mjs";
import { waitUntil } from "./lib/webdriver.mjs";

const starter = fileURLToPath(new URL("./lib/broken_sandbox.sh", import.meta.url));
const scratch = process.env.QUORVEL_E2E_SCRATCH;
const secret = path.join(process.env.HOME, ".ssh", "id_quorvel_test");
const sandboxLine = "quorvel-desktop: web pages run without a sandbox: ";

// Starts the program through the starter script, with one part of the sandbox broken (or
// none), and its standard error kept apart.
async function start(broken) {
  const stderr = path.join(scratch, `stderr-${broken ?? "intact"}.txt`);
  process.env.QUORVEL_E2E_STDERR = stderr;
  if (broken) process.env.QUORVEL_E2E_BREAK = broken;
  else delete process.env.QUORVEL_E2E_BREAK;
  const program = await Program.start({ through: starter });
  const [pid] = childrenOf(program.driver.child.pid);
  const [web] = await waitUntil(() => {
    const found = webProcessesOf(pid);
    return found.length > 0 && found;
  }, { what: "the web process" });
  return { program, pid, web, stderr: () => readFileSync(stderr, "utf8") };
}

function sandboxLines(stderr) {
  return stderr.split("\n").filter((line) => line.includes("without a sandbox"));
}

// The sign-in page reaches its e-mail form (the stand-in service is not needed for that).
function signInForm(program) {
  return waitUntil(() => program.session.execute("return document.activeElement?.id === 'email-input'"), {
    timeout: 15000,
    what: "the sign-in form",
  });
}

// A web app on loopback: a page that uses a web font and local storage, sets a cookie and
// offers a download.
function serveWebApp() {
  const fonts = "/usr/share/fonts/truetype/dejavu";
  const font = readFileSync(path.join(fonts, readdirSync(fonts).find((name) => name.endsWith(".ttf"))));
  const asked = [];
  const server = http.createServer((request, response) => {
    asked.push(request.url);
    if (request.url === "/font.ttf") {
      response.writeHead(200, { "content-type": "font/ttf" });
      response.end(font);
    } else if (request.url === "/report.csv") {
      response.writeHead(200, {
        "content-type": "text/csv",
        "content-disposition": 'attachment; filename="report.csv"',
      });
      response.end("day,count\nmonday,3\n");
    } else {
      response.writeHead(200, {
        "content-type": "text/html",
        "set-cookie": "visit=1; Max-Age=3600; Path=/",
      });
      response.end(`<!doctype html><title>web app</title>
        <style>@font-face { font-family: "Sandboxed Test"; src: url(/font.ttf); }</style>
        <p style="font-family: 'Sandboxed Test'">signed in</p>
        <a id="report" href="/report.csv">report</a>`);
    }
  });
  return new Promise((resolve) =>
    server.listen(0, "127.0.0.1", () =>
      resolve({ server, asked, origin: `http://127.0.0.1:${server.address().port}` })),
  );
}

describe("with a sandbox the system can give", () => {
  let started;
  let webApp;
  before(
    async () => {
      mkdirSync(path.dirname(secret), { recursive: true, mode: 0o700 });
      writeFileSync(secret, "not for web pages\n", { mode: 0o600 });
      webApp = await serveWebApp();
      started = await start(undefined);
    },
    { timeout: 120000 },
  );
  after(async () => {
    await started?.program.close();
    await new Promise((resolve) => webApp?.server.close(resolve) ?? resolve());
  });

  test("the web process runs filtered, in its own mount namespace, without the home folder", async () => {
    const { pid, web } = started;
    const status = processStatus(web);
    assert.equal(status.Seccomp, "2", "a seccomp filter");
    assert.equal(status.NoNewPrivs, "1");
    assert.equal(processStatus(pid).Seccomp, "0", "the program itself is not filtered");
    assert.notEqual(readlinkSync(`/proc/${web}/ns/mnt`), readlinkSync(`/proc/${pid}/ns/mnt`));
    assert.notEqual(readlinkSync(`/proc/${web}/ns/pid`), readlinkSync(`/proc/${pid}/ns/pid`));
    // Neither a file in the home folder nor one in the program's data folder (where the
    // session is kept), of which the engine shows the web process only its media keys.
    const ownData = path.join(appDataDir(), "kept-by-the-program.txt");
    writeFileSync(ownData, "private\n", { mode: 0o600 });
    for (const file of [secret, ownData]) {
      assert.equal(existsSync(`/proc/${pid}/root${file}`), true, `the program sees ${file}`);
      assert.equal(existsSync(`/proc/${web}/root${file}`), false, `the web process does not see ${file}`);
    }
    assert.deepEqual(sandboxLines(started.stderr()), []);
  });

  test("the sign-in page and its bridge work", async () => {
    const { program } = started;
    await signInForm(program);
    const answer = await program.invoke("get_config", {});
    assert.equal(answer.ok, true);
    assert.equal(typeof answer.value.appUrl, "string");
  });

  test("the web app loads with its web font, keeps its storage and cookies, and downloads", async () => {
    const { program } = started;
    assert.equal((await program.invoke("open_quorvel", { url: `${webApp.origin}/app` })).ok, true);
    await program.waitForPage(webApp.origin);
    const font = await program.session.executeAsync(
      `const done = arguments[0];
       document.fonts.load("16px 'Sandboxed Test'").then(
         (faces) => done(faces.map((face) => face.status)), (error) => done(String(error)));`,
    );
    assert.deepEqual(font, ["loaded"]);
    assert.ok(webApp.asked.includes("/font.ttf"));

    await program.session.execute("localStorage.setItem('kept', 'yes')");
    // Loaded again by the driver: this stand-in serves on an origin of its own, where the
    // window lets the page itself go nowhere (and open_quorvel's address admits one visit).
    await program.session.navigate(`${webApp.origin}/app?again`);
    await program.waitForPage(`${webApp.origin}/app?again`);
    assert.deepEqual(await program.session.execute("return [localStorage.getItem('kept'), document.cookie]"), [
      "yes",
      "visit=1",
    ]);
    // The web view's store, in the program's own data folder, holds the cookie.
    await waitUntil(() => existsSync(path.join(appDataDir(), "webkit", "cookies.sqlite")), {
      what: "the cookie store",
    });

    await program.session.navigate(`${webApp.origin}/report.csv`);
    const places = [path.join(process.env.HOME, "Downloads"), process.env.HOME].map((dir) =>
      path.join(dir, "report.csv"),
    );
    const saved = await waitUntil(() => places.find((file) => existsSync(file)), {
      timeout: 15000,
      what: `the download in ${places.join(" or ")}`,
    });
    await waitUntil(() => readFileSync(saved, "utf8") === "day,count\nmonday,3\n", { what: "the whole download" });
  });
});

// The engine's own switch turns the sandbox off whatever the program asks; the program says
// so, once, as it does when its own trial fails.
describe("with the engine's sandbox switched off in the environment", () => {
  test("the web process runs unfiltered, and standard error says why once", { timeout: 120000 }, async () => {
    process.env.WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS = "1";
    let started;
    try {
      started = await start(undefined);
      await signInForm(started.program);
      assert.equal(processStatus(started.web).Seccomp, "0", "the engine heeded its switch");
      const lines = sandboxLines(started.stderr());
      assert.deepEqual(lines, [
        `${sandboxLine}WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS is set in the environment`,
      ]);
    } finally {
      delete process.env.WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS;
      await started?.program.close();
    }
  });
});

// Each start breaks one part of the sandbox in a mount namespace of the program's own.
const asRoot = process.getuid?.() === 0;
describe("without a sandbox the system can give", { skip: !asRoot && "a mount namespace needs root" }, () => {
  const cases = [
    { broken: "bwrap-missing", reason: /bwrap.*\(No such file or directory\)$/ },
    {
      broken: "bwrap-failing",
      reason: /bwrap cannot create the sandbox: bwrap: No permissions to create a new namespace/,
    },
    { broken: "proxy-missing", reason: /xdg-dbus-proxy is missing$/ },
  ];
  for (const { broken, reason } of cases) {
    test(`${broken}: the sign-in page shows, and standard error says why once`, { timeout: 120000 }, async () => {
      const started = await start(broken);
      try {
        await signInForm(started.program);
        assert.equal((await started.program.invoke("get_config", {})).ok, true);
        assert.equal(processStatus(started.web).Seccomp, "0", "the web process runs as it is");
        const lines = sandboxLines(started.stderr());
        assert.equal(lines.length, 1, started.stderr());
        assert.ok(lines[0].startsWith(sandboxLine), lines[0]);
        assert.match(lines[0], reason);
      } finally {
        await started.program.close();
      }
    });
  }
});
