// ctest: RESOURCE_LOCK devserver
// What a frame inside the web app can do to the window, with real X input into the real
// program: a widget of another origin that sends the top to its own page (a look-alike
// sign-in page) or to an empty document. The stand-in web app answers at the build's APP_URL;
// the frames come from a second loopback server under two names: 127.0.0.1 (the web app's
// site, another port: another origin) and localhost (another site). It notes every request,
// with the kind of destination the engine names for it.
import assert from "node:assert/strict";
import http from "node:http";
import { after, before, describe, test } from "node:test";
import { clickWindow, shootWindow } from "./lib/desktop.mjs";
import { WatchedProgram } from "./lib/devserver.mjs";
import { packagedOrigin, programPid } from "./lib/program.mjs";
import { installRecordingHandler } from "./lib/recording_handler.mjs";
import { waitUntil } from "./lib/webdriver.mjs";

const opened = installRecordingHandler(["http", "https", "mailto", "tel"]);
const appOrigin = process.env.QUORVEL_E2E_APP_URL;

function listen(server, port) {
  return waitUntil(
    () =>
      new Promise((resolve) => {
        server.once("error", () => resolve(false));
        server.listen(port, "127.0.0.1", () => resolve(true));
      }),
    { timeout: 240000, interval: 500, what: `port ${port} to be free` },
  );
}

const page = (body) => `<!doctype html><meta charset="utf-8"><title>Quorvel</title>${body}`;

// Each frame page tells its parent when it is ready and when it has tried its move; the move
// is wrapped so that an engine's refusal by exception still reports.
const tell = (what) => `parent.postMessage(${JSON.stringify(what)}, "*")`;
const move = (to) => `try { top.location = ${to}; } catch (error) {} setTimeout(() => ${tell("tried")}, 0);`;
const framePages = {
  "/self": page(`<h1>Session expired, sign in</h1><script>
    addEventListener("load", () => { ${tell("ready")}; setTimeout(() => { ${move("location.href")} }, 200); });
    </script>`),
  "/self-on-click": page(`<button onclick='${move("location.href")}'
    style="position:fixed;inset:0;width:100%;font-size:40px">Continue</button>
    <script>addEventListener("load", () => ${tell("ready")});</script>`),
  "/blank": page(`<h1>widget</h1><script>
    addEventListener("load", () => { ${tell("ready")}; setTimeout(() => { ${move('"about:blank"')} }, 200); });
    </script>`),
};

const frames = { requests: [] };
frames.server = http.createServer((request, response) => {
  frames.requests.push({
    host: request.headers.host,
    path: request.url,
    dest: request.headers["sec-fetch-dest"] ?? "",
  });
  response.writeHead(200, { "content-type": "text/html; charset=utf-8", "cache-control": "no-store" });
  response.end(framePages[new URL(request.url, "http://x").pathname] ?? page("<h1>elsewhere</h1>"));
});

// The web app: one frame that fills the window; the title follows the frame's reports.
const app = http.createServer((request, response) => {
  const url = new URL(request.url, appOrigin);
  if (url.pathname.startsWith("/api/")) {
    response.writeHead(503, { "content-type": "application/json" });
    return response.end('{"ok":false,"error":{"code":"test","message":"not here"}}');
  }
  response.writeHead(200, { "content-type": "text/html; charset=utf-8", "cache-control": "no-store" });
  if (url.pathname === "/framed") {
    const sandbox = url.searchParams.get("sandbox");
    // The web app's own band at the top shows in the screenshots whose page the window shows.
    return response.end(page(`<div style="position:fixed;top:0;left:0;right:0;height:60px;
      background:#2b5fe0;color:white;font:bold 30px sans-serif;padding:10px">The web app</div>
      <iframe id="frame" src="${url.searchParams.get("src")}"
      ${sandbox !== null ? `sandbox="${sandbox}"` : ""}
      style="position:fixed;top:80px;left:0;width:100%;height:calc(100% - 80px);border:0"></iframe>
      <script>addEventListener("message", (event) => {
        if (event.data === "ready") document.body.dataset.ready = "yes";
        if (event.data === "tried") document.title = "tried";
      });</script>`));
  }
  response.end(page(`<h1>${url.pathname}</h1>`));
});

let program;
let pid;
const bounded = { timeout: 60000 };

before(async () => {
  await listen(frames.server, 0);
  frames.port = frames.server.address().port;
  await listen(app, Number(new URL(appOrigin).port));
  process.env.QUORVEL_TRACE_START = "1"; // every load of the window, as it starts and ends
  program = await WatchedProgram.launch();
  await program.waitForPage(packagedOrigin);
  await program.invoke("open_quorvel", { url: `${appOrigin}/start` });
  await program.waitForPage(`${appOrigin}/start`);
  pid = programPid(program);
}, { timeout: 300000 });
after(async () => {
  await program?.close();
  app.closeAllConnections();
  frames.server.closeAllConnections();
  await new Promise((resolve) => app.close(resolve));
  await new Promise((resolve) => frames.server.close(resolve));
});

const traced = (since, event) =>
  program.captured.slice(since).filter((line) => new RegExp(`start trace: [0-9.]+ ${event}\\s*$`).test(line));
const inPage = (script) => program.session.execute(script);

const attacks = [
  { name: "a sandboxed cross-site frame with allow-top-navigation sends the top to its own page",
    host: "localhost", path: "/self", sandbox: "allow-scripts allow-top-navigation" },
  { name: "a cross-site frame sends the top to its own page after the user's click",
    host: "localhost", path: "/self-on-click", click: true },
  { name: "a same-site frame of another origin sends the top to its own page",
    host: "127.0.0.1", path: "/self" },
  { name: "a sandboxed frame sends the top to about:blank",
    host: "localhost", path: "/blank", sandbox: "allow-scripts allow-top-navigation" },
];

describe("a frame cannot take the window", () => {
  for (const attack of attacks) {
    test(`${attack.name}: the web app stays`, bounded, async (t) => {
      const src = `http://${attack.host}:${frames.port}${attack.path}`;
      const framed = `${appOrigin}/framed?src=${encodeURIComponent(src)}` +
        (attack.sandbox ? `&sandbox=${encodeURIComponent(attack.sandbox)}` : "");
      await program.session.navigate(framed);
      await program.waitForPage(framed);
      await inPage("window.marked = true");
      const requestsBefore = frames.requests.length;
      const openedBefore = opened().length;
      const since = program.captured.length;
      await waitUntil(async () => (await inPage("return document.body.dataset.ready")) === "yes", {
        what: "the frame to be ready",
      });
      if (attack.click) await clickWindow(pid);
      await waitUntil(async () => (await inPage("return document.title")) === "tried", {
        what: "the frame to have tried its move",
      });
      // The move was asked about before the frame reported it; each round trip to the page
      // after that follows the window's answers (the engine's messages keep their order), so
      // three of them cover the question, its answer and a load it began.
      for (let round = 0; round < 3; round++) await inPage("return 1");
      const began = traced(since, "load started").length;
      if (began > 0)
        await waitUntil(() => traced(since, "load finished").length >= began, {
          what: "the load the move began to end",
        });
      assert.equal(await inPage("return window.marked === true"), true, "the web app's page was replaced");
      assert.equal(await program.session.url(), framed);
      assert.deepEqual(traced(since, "load committed"), [], "a document was committed");
      assert.deepEqual(opened().slice(openedBefore), [], "something went to the default handler");
      const topLevel = frames.requests
        .slice(requestsBefore)
        .filter((request) => request.dest === "document");
      t.diagnostic(`loads begun: ${began}; the frame's site saw: ` +
        `${frames.requests.slice(requestsBefore).map((r) => `${r.host}${r.path} [${r.dest}]`).join(", ") || "nothing"}`);
      assert.deepEqual(topLevel, [], "the frame's site was asked for a top-level document");
      await shootWindow(pid, `frames-${attack.path.slice(1)}-${attack.host}${attack.click ? "-click" : ""}`);
    });
  }
});
