// The window shell as a person meets it: the window, the packaged page served from memory,
// the command bridge and who may use it.
import assert from "node:assert/strict";
import { existsSync, mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import http from "node:http";
import path from "node:path";
import { after, before, describe, test } from "node:test";
import { pathToFileURL } from "node:url";
import { Program, pageDir, readSessionFile, sessionFile } from "./lib/program.mjs";
import { waitUntil } from "./lib/webdriver.mjs";

// A valid 1 x 1 PNG: an image the engine would show if it were allowed to load it.
const ONE_PIXEL_PNG =
  "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAQAAAC1HAwCAAAAC0lEQVR42mNkYAAAAAYAAjCB0C8AAAAASUVORK5CYII=";

let program;
before(async () => {
  program = await Program.start();
});
after(async () => {
  await program?.close();
});

describe("the window", () => {
  test("opens titled Quorvel, 1280 x 840 inside, centred on the screen", async () => {
    const [width, height, screenWidth, screenHeight] = await program.session.execute(
      "return [innerWidth, innerHeight, screen.width, screen.height]",
    );
    assert.deepEqual([width, height], [1280, 840]);
    const rect = await program.session.windowRect();
    assert.equal(rect.x, (screenWidth - rect.width) / 2);
    assert.equal(rect.y, (screenHeight - rect.height) / 2);
    assert.equal(await program.session.title(), "Quorvel");
    await program.screenshot("shell-window");
  });

  test("cannot be made smaller than 900 x 600, and can grow", async () => {
    await program.session.setWindowRect({ width: 500, height: 300 });
    const small = await waitUntil(
      async () => {
        const size = await program.session.execute("return [innerWidth, innerHeight]");
        return size[0] !== 1280 ? size : false;
      },
      { what: "the window to react to the smaller size" },
    );
    assert.deepEqual(small, [900, 600]);
    await program.session.setWindowRect({ width: 1400, height: 900 });
    const large = await waitUntil(
      async () => {
        const size = await program.session.execute("return [innerWidth, innerHeight]");
        return size[0] === 1400 ? size : false;
      },
      { what: "the window to grow" },
    );
    assert.deepEqual(large, [1400, 900]);
    await program.session.setWindowRect({ width: 1280, height: 840 });
  });

  test("has no zoom keyboard shortcuts", async () => {
    const width = () => program.session.execute("return innerWidth");
    const before = await width();
    for (const key of ["=", "+", "-", "0"]) {
      await program.session.performActions([
        {
          type: "key",
          id: "keyboard",
          actions: [
            { type: "keyDown", value: "\uE009" },
            { type: "keyDown", value: key },
            { type: "keyUp", value: key },
            { type: "keyUp", value: "\uE009" },
          ],
        },
      ]);
      await program.session.releaseActions();
      assert.equal(await width(), before, `Ctrl+${key} changed the page's zoom`);
    }
  });
});

describe("the packaged page", () => {
  test("is the first page and its own script runs", async () => {
    assert.equal(await program.session.url(), "quorvel-page://localhost/index.html");
    const status = await waitUntil(
      () => program.session.execute("return document.getElementById('boot-status')?.textContent"),
      { what: "the page script to write the boot status" },
    );
    assert.ok(status.length > 0);
  });

  const assets = readdirSync(path.join(pageDir, "assets"));
  const script = `/assets/${assets.find((name) => name.endsWith(".js"))}`;
  const expectations = [
    // [requested path, file it must be answered with, content type]
    ["", "index.html", "text/html"],
    ["/", "index.html", "text/html"],
    ["/index", "index.html", "text/html"],
    ["/no-such-image.png", "index.html", "text/html"],
    ["/favicon.svg?v=2", "favicon.svg", "image/svg+xml"],
    ["/favicon.svg#mark", "favicon.svg", "image/svg+xml"],
    ["/favicon%2Esvg", "favicon.svg", "image/svg+xml"],
    ["/logo-stickman.svg", "logo-stickman.svg", "image/svg+xml"],
    [`${script}/`, script.slice(1), "text/javascript"],
  ];
  for (const [request, file, type] of expectations) {
    test(`answers "${request}" with ${file}`, async () => {
      const answer = await program.session.executeAsync(
        `const [address, done] = arguments;
         fetch(address, { mode: "cors" }).then(async (response) => done({
           status: response.status,
           type: response.headers.get("content-type"),
           mode: response.type,
           body: await response.text(),
         }), (error) => done({ error: String(error) }));`,
        [`quorvel-page://localhost${request}`],
      );
      assert.equal(answer.error, undefined);
      assert.equal(answer.status, 200);
      assert.equal(answer.type, type);
      // The engine treats the custom scheme's requests as CORS requests; one that succeeds
      // has passed the check of Access-Control-Allow-Origin, which the page cannot read.
      assert.ok(["basic", "cors"].includes(answer.mode));
      assert.equal(answer.body, readFileSync(path.join(pageDir, file), "utf8"));
    });
  }
});

describe("the command bridge", () => {
  test("get_config answers with the four values in order", async () => {
    const answer = await program.session.executeAsync(
      `const done = arguments[0];
       window.quorvelShell.invoke("get_config", { unrelated: 1 }).then(
         (value) => done(JSON.stringify(value)), (error) => done("rejected: " + error));`,
    );
    const config = JSON.parse(answer);
    assert.deepEqual(Object.keys(config), ["appUrl", "apiUrl", "version", "platform"]);
    assert.equal(config.apiUrl, `${config.appUrl}/api/desktop/v1`);
    assert.equal(config.version, "0.1.0");
  });

  const rejections = [
    // [command, args, rejection text]
    ["no_such_command", {}, "Command no_such_command not found"],
    ["Get_Config", {}, "Command Get_Config not found"],
    [" get_config", {}, "Command  get_config not found"],
    ["plugin:nobody|anything", {}, "Command plugin:nobody|anything not found"],
    [
      "save_session",
      { token: "t" },
      "invalid args `email` for command `save_session`: command save_session missing required key email",
    ],
    [
      "open_external",
      { url: null },
      "invalid args `url` for command `open_external`: invalid type: null, expected a string",
    ],
    [
      "plugin:opener|open_url",
      { url: 5 },
      "invalid args `url` for command `open_url`: invalid type: integer `5`, expected a string",
    ],
  ];
  for (const [command, args, text] of rejections) {
    test(`${command} ${JSON.stringify(args)} rejects with its text`, async () => {
      assert.deepEqual(await program.invoke(command, args), { ok: false, error: text, kind: "string" });
    });
  }

  test("a bytes payload rejects with the bytes text", async () => {
    for (const payload of ["new Uint8Array([1, 2, 3])", "new ArrayBuffer(4)"]) {
      const answer = await program.session.executeAsync(
        `const done = arguments[0];
         window.quorvelShell.invoke("open_external", ${payload}).then(
           () => done("resolved"), (error) => done(error));`,
      );
      assert.equal(
        answer,
        "invalid args `url` for command `open_external`: command open_external expected a value for key url but the IPC call used a bytes payload",
      );
    }
  });

  test("save_session then get_session round-trips through the session file", async () => {
    const saved = await program.invoke("save_session", { token: "tok-e2e", email: "a@b.example" });
    assert.deepEqual(saved, { ok: true, value: null });
    assert.deepEqual(readSessionFile(), { token: "tok-e2e", email: "a@b.example" });
    assert.deepEqual(await program.invoke("get_session", {}), {
      ok: true,
      value: { token: "tok-e2e", email: "a@b.example" },
    });
    assert.deepEqual(await program.invoke("clear_session", {}), { ok: true, value: null });
    assert.equal(existsSync(sessionFile()), false);
  });

  test("open_quorvel with a relative address rejects and leaves the page", async () => {
    const answer = await program.invoke("open_quorvel", { url: "web/app" });
    assert.deepEqual(answer, { ok: false, error: "relative URL without a base", kind: "string" });
    assert.equal(await program.session.url(), "quorvel-page://localhost/index.html");
  });

  // The address comes from the service's answer. The engine would run a javascript: address
  // inside the sign-in page, where it may use the bridge.
  test("open_quorvel with a script address runs nothing in the sign-in page", async () => {
    const script =
      "javascript:document.title='ran';" +
      "window.quorvelShell.invoke('save_session',{token:'planted',email:'x'});void 0";
    const answer = await program.invoke("open_quorvel", { url: script });
    // Watched on disk: a page busy with such an address would hold the driver's next command.
    const planted = await waitUntil(() => existsSync(sessionFile()), {
      timeout: 2000,
      what: "the script to plant a session",
    }).catch(() => false);
    assert.equal(planted, false, "the script ran in the sign-in page and used its bridge");
    assert.deepEqual(answer, {
      ok: false,
      error: "only http and https addresses open in the window",
      kind: "string",
    });
    assert.equal(await program.session.title(), "Quorvel");
    assert.equal(await program.session.url(), "quorvel-page://localhost/index.html");
  });

  // The packaged page is the one page with the bridge; it must not reach the user's files.
  test("the packaged page can neither show nor open a local file", async () => {
    const dir = mkdtempSync(path.join(tmpdir(), "quorvel-local-"));
    try {
      const image = path.join(dir, "dot.png");
      writeFileSync(image, Buffer.from(ONE_PIXEL_PNG, "base64"));
      const document = path.join(dir, "local.html");
      writeFileSync(document, "<!doctype html><title>local</title>");
      const shown = await program.session.executeAsync(
        `const [address, done] = arguments;
         const image = new Image();
         image.onload = () => done("shown");
         image.onerror = () => done("refused");
         image.src = address;`,
        [pathToFileURL(image).href],
      );
      assert.equal(shown, "refused");
      await program.session.execute(`location.href = arguments[0]`, [pathToFileURL(document).href]);
      await new Promise((resolve) => setTimeout(resolve, 500));
      assert.equal(await program.session.url(), "quorvel-page://localhost/index.html");
    } finally {
      rmSync(dir, { recursive: true, force: true });
    }
  });
});

describe("a page from another origin", () => {
  let server;
  let origin;
  before(async () => {
    server = http.createServer((request, response) => {
      response.writeHead(200, { "content-type": "text/html" });
      response.end("<!doctype html><title>web app</title><p>remote</p>");
    });
    await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
    origin = `http://127.0.0.1:${server.address().port}`;
  });
  after(() => new Promise((resolve) => server.close(resolve)));

  test("opened with open_quorvel, it can invoke nothing", async () => {
    assert.deepEqual(await program.invoke("open_quorvel", { url: `${origin}/app?x=1` }), {
      ok: true,
      value: null,
    });
    await program.waitForPage(origin);
    assert.equal(await program.session.url(), `${origin}/app?x=1`);
    assert.equal(await program.session.execute("return typeof window.quorvelShell"), "object");
    for (const command of ["save_session", "get_config", "plugin:opener|open_url"]) {
      const answer = await program.invoke(command, { token: "stolen", email: "x", url: "https://x.example/" });
      assert.deepEqual(answer, {
        ok: false,
        error: `Command ${command} is not allowed from this page`,
        kind: "string",
      });
    }
    assert.equal(existsSync(sessionFile()), false, "nothing ran: no session file");
  });

  test("it cannot load or navigate to the packaged page", async () => {
    const fetched = await program.session.executeAsync(
      `const done = arguments[0];
       fetch("quorvel-page://localhost/index.html").then(() => done("loaded"), () => done("refused"));`,
    );
    assert.equal(fetched, "refused");
    await program.session.execute(`location.href = "quorvel-page://localhost/index.html"`);
    await new Promise((resolve) => setTimeout(resolve, 500));
    assert.ok((await program.session.url()).startsWith(origin));
  });
});
