// ctest: RESOURCE_LOCK devserver
// What the web app asks of the desktop, in the real window with real X input: its questions in
// the window's bar ("Allow", "Don't Allow" pressed with the keyboard), its notifications on a
// recording notification server of the test's own session bus (session_bus_stub
// notifications), a click on one delivered to the page, "granted" after a restart, a
// cross-origin frame refused without a question, the location and WebKit's stand-in camera
// asked for, the launcher's count. The web app is the build's APP_URL, served by the test; the
// program names its questions in its debug output (G_MESSAGES_DEBUG=quorvel).
import assert from "node:assert/strict";
import { writeFileSync } from "node:fs";
import http from "node:http";
import path from "node:path";
import { after, before, describe, test } from "node:test";
import { clickWindow, copyToClipboard, gdbus, shootWindow, typeInWindow } from "./lib/desktop.mjs";
import { WatchedProgram } from "./lib/devserver.mjs";
import { LoopbackApp } from "./lib/loopback_app.mjs";
import { packagedOrigin, programPid, spawnProgram } from "./lib/program.mjs";
import { installRecordingHandler } from "./lib/recording_handler.mjs";
import { waitUntil } from "./lib/webdriver.mjs";
import { spawn } from "node:child_process";

const appUrl = process.env.QUORVEL_E2E_APP_URL;
// The desktop's handler of meeting links, and of files, writes down what it is handed.
const opened = installRecordingHandler(["zoommtg", "file", "text/plain"]);
const bounded = { timeout: 120000 };

// Another site, framed by the web app: its frame asks for notifications on its own.
class Widget extends LoopbackApp {
  answer(request, response) {
    response.writeHead(200, { "Content-Type": "text/html; charset=utf-8" });
    // Asked on the user's click in the frame, as a frame's button would.
    response.end(`<!doctype html><style>html, body { height: 100%; margin: 0 }</style><p>Widget</p><script>
      addEventListener("mousedown", () =>
        Notification.requestPermission().then((p) => parent.postMessage({ frame: p }, "*")));
    </script>`);
  }
}

// What the meeting page told the server, in order: { what, value }.
const reports = [];

// The meeting page: the first click asks for the camera and microphone; the next for the
// screen, and the page moves on (to itself) 500 ms later without waiting for the answer;
// there, a click asks for the screen again.
const meeting = `<!doctype html><title>Quorvel</title><h1>Meeting</h1><script>
  const report = (what, value = "") => fetch("/report?" + new URLSearchParams({ what, value }));
  report("ready");
  const again = location.search === "?again";
  let clicks = 0;
  addEventListener("mousedown", () => {
    clicks += 1;
    if (!again && clicks === 1)
      navigator.mediaDevices.getUserMedia({ video: true, audio: true }).then(
        (s) => report("media", s.getTracks().map((t) => t.kind).sort().join(",")),
        (e) => report("media", e.name));
    else {
      navigator.mediaDevices.getDisplayMedia({ video: true }).then(
        () => report("shared", "yes"), (e) => report("shared", e.name));
      if (!again) setTimeout(() => (location.href = "/meeting?again"), 500);
    }
  });
</script>`;

function webApp(widgetOrigin) {
  return http.createServer((request, response) => {
    const url = new URL(request.url, "http://x");
    const path = url.pathname;
    if (path === "/report") {
      reports.push({ what: url.searchParams.get("what"), value: url.searchParams.get("value") });
      response.writeHead(204);
      return response.end();
    }
    response.writeHead(200, { "Content-Type": "text/html; charset=utf-8", "Cache-Control": "no-store" });
    if (path === "/meeting") return response.end(meeting);
    if (path === "/link")
      return response.end(`<!doctype html><title>Quorvel</title>
        <script>window.out = {};</script>
        <a href="${url.searchParams.get("to")}" onclick="out.followed = true" style="display: block; height: 100vh">Join</a>`);
    if (path === "/framed")
      return response.end(`<!doctype html><title>Quorvel</title><h1>Web app</h1>
        <script>window.out = {}; addEventListener("message", (e) => (out.frame = e.data.frame));</script>
        <iframe src="${widgetOrigin}/" style="position: fixed; inset: 0; width: 100vw; height: 100vh; border: 0"></iframe>`);
    response.end(`<!doctype html><title>Quorvel</title><h1>Quorvel web app</h1>
      <script>window.out = {};</script>`);
  });
}

// Listens on the build's web app origin once the file that used it last has let it go.
function listenAtAppUrl(server) {
  const port = Number(new URL(appUrl).port);
  return waitUntil(
    () =>
      new Promise((resolve) => {
        server.once("error", () => resolve(false));
        server.listen(port, "127.0.0.1", () => resolve(true));
      }),
    { timeout: 240000, interval: 500, what: `port ${port} to be free` },
  );
}

async function startHelper(args) {
  const child = spawn(process.env.QUORVEL_E2E_BUS_STUB, args, { stdio: ["ignore", "pipe", "inherit"] });
  child.lines = [];
  let pending = "";
  child.stdout.on("data", (chunk) => {
    pending += chunk;
    const lines = pending.split("\n");
    pending = lines.pop();
    child.lines.push(...lines);
  });
  await waitUntil(() => child.lines.includes("ready"), { what: "the notification server" });
  return child;
}

let server;
let widget;
let app;
let program;

async function launch() {
  process.env.G_MESSAGES_DEBUG = "quorvel";
  program = await WatchedProgram.launch();
  await program.waitForPage(packagedOrigin);
  await program.session.navigate(`${appUrl}/`);
  await program.waitForPage(appUrl);
}

before(async () => {
  server = await startHelper(["notifications"]);
  widget = await new Widget().listen();
  app = webApp(widget.origin);
  await listenAtAppUrl(app);
  await launch();
}, bounded);
after(async () => {
  await program?.close();
  await widget?.close();
  app?.closeAllConnections();
  await new Promise((resolve) => (app ? app.close(resolve) : resolve()));
  server?.kill("SIGTERM");
});

const seen = (text, since = 0) => program.captured.slice(since).filter((line) => line.includes(text)).length;
const out = (name) => program.session.execute(`return window.out && window.out[${JSON.stringify(name)}]`);
const pid = () => programPid(program);

// Runs `script` on the user's next click, then clicks: what a page asks from a button.
async function onClick(script) {
  await program.session.execute(`document.onmousedown = () => { document.onmousedown = null; ${script} };`);
  await clickWindow(pid());
}

describe("notifications", () => {
  test("the question, Allow, a notification on the bus whose click reaches the page", bounded, async (t) => {
    const since = program.captured.length;
    await onClick(`Notification.requestPermission().then((p) => (out.permission = p));`);
    const question = `${appUrl} wants to send notifications`;
    await waitUntil(() => seen(`permission question: ${question}`, since) === 1, { what: "the question" });
    t.diagnostic(`screenshot: ${await shootWindow(pid(), "permission-notifications")}`);
    assert.equal(await out("permission"), null, "the page waits, unblocked, for the answer");
    assert.equal(await program.session.execute("return 1 + 1"), 2, "its scripts run meanwhile");
    await typeInWindow(pid(), "alt+a");
    await waitUntil(async () => (await out("permission")) === "granted", { what: "the page to be granted" });

    const lines = server.lines.length;
    await program.session.execute(`
      const n = new Notification("Standup", { body: "in 5 minutes", tag: "standup" });
      n.onclick = () => (out.clicked = (out.clicked ?? 0) + 1);
      n.onclose = () => (out.closed = true);`);
    const notified = await waitUntil(() => server.lines.slice(lines).find((line) => line.startsWith("notify ")), {
      what: "a Notify on the bus",
    });
    const [, id, replaces, rest] = notified.match(/^notify (\d+) (\d+) (.*)$/);
    assert.equal(replaces, "0");
    assert.equal(rest, "Quorvel|Standup|in 5 minutes|default,Open");
    await gdbus(
      "--dest", "org.freedesktop.Notifications", "--object-path", "/org/freedesktop/Notifications",
      "--method", "app.quorvel.test.NotificationServer.Invoke", id, "default",
    );
    await waitUntil(async () => (await out("clicked")) === 1, { what: "the page's click handler" });
    assert.equal(seen("notification clicked: window brought forward", since), 1);
  });

  test("a restart reads granted without a question", bounded, async () => {
    await program.close();
    await launch();
    const since = 0;
    assert.equal(await program.session.execute("return Notification.permission"), "granted");
    await onClick(`Notification.requestPermission().then((p) => (out.permission = p));`);
    await waitUntil(async () => (await out("permission")) !== null, { what: "the page's answer" });
    assert.equal(await out("permission"), "granted");
    assert.equal(seen("permission question: ", since), 0);
  });

  test("a cross-origin frame is refused without a question", bounded, async () => {
    const since = program.captured.length;
    await program.session.navigate(`${appUrl}/framed`);
    await program.waitForPage(`${appUrl}/framed`);
    await clickWindow(pid());
    await waitUntil(async () => (await out("frame")) !== undefined, { what: "the frame's answer" });
    assert.equal(await out("frame"), "denied");
    assert.equal(seen("permission question: ", since), 0);
  });
});

describe("the location", () => {
  test("the location is asked for, and Don't Allow is the page's error and is kept", bounded, async (t) => {
    await program.session.navigate(`${appUrl}/`);
    await program.waitForPage(`${appUrl}/`);
    const since = program.captured.length;
    const locate = `navigator.geolocation.getCurrentPosition(() => (out.located = "yes"), (e) => (out.located = e.code));`;
    await onClick(locate);
    await waitUntil(() => seen(`permission question: ${appUrl} wants to know your location`, since) === 1, {
      what: "the question",
    });
    t.diagnostic(`screenshot: ${await shootWindow(pid(), "permission-location")}`);
    await typeInWindow(pid(), "alt+d");
    await waitUntil(async () => (await out("located")) !== null, { what: "the page's answer" });
    assert.equal(await out("located"), 1, "PERMISSION_DENIED");
    await program.session.execute("out.located = null");
    await onClick(locate);
    await waitUntil(async () => (await out("located")) !== null, { what: "the second answer" });
    assert.equal(await out("located"), 1);
    assert.equal(seen("permission question: ", since), 1, "the answer is remembered");
  });
});

describe("the clipboard", () => {
  test("reading what another program copied is asked for, and allowed, given", bounded, async (t) => {
    await program.session.navigate(`${appUrl}/`);
    await program.waitForPage(`${appUrl}/`);
    const copied = "copied elsewhere 42";
    const file = path.join(process.env.QUORVEL_E2E_SCRATCH, "copied.txt");
    writeFileSync(file, copied);
    const owner = await copyToClipboard("text/plain;charset=utf-8", file);
    try {
      const since = program.captured.length;
      await onClick(`navigator.clipboard.readText().then((text) => (out.pasted = text), (e) => (out.pasted = e.name));`);
      // The engine holds the page's script while it asks (a paste's access is a synchronous
      // question in WebKit), so nothing is asked of the page until the user has answered.
      await waitUntil(() => seen(`permission question: ${appUrl} wants to see what you copied`, since) === 1, {
        what: "the question",
      });
      t.diagnostic(`screenshot: ${await shootWindow(pid(), "permission-clipboard")}`);
      await typeInWindow(pid(), "alt+a");
      await waitUntil(async () => (await out("pasted")) !== null, { what: "the page's answer" });
      assert.equal(await out("pasted"), copied);
    } finally {
      await owner.stop();
    }
  });
});

describe("signing out", () => {
  test("forgets what was decided: the location is asked for again", bounded, async () => {
    await program.session.navigate(`${packagedOrigin}/index.html`);
    await program.waitForPage(packagedOrigin);
    await program.invoke("clear_session");
    await program.session.navigate(`${appUrl}/`);
    await program.waitForPage(`${appUrl}/`);
    const since = program.captured.length;
    await onClick(`navigator.geolocation.getCurrentPosition(() => (out.located = "yes"), (e) => (out.located = e.code));`);
    await waitUntil(() => seen(`permission question: ${appUrl} wants to know your location`, since) === 1, {
      what: "the question again",
    });
    await typeInWindow(pid(), "alt+d");
    await waitUntil(async () => (await out("located")) === 1, { what: "the page's answer" });
  });
});

describe("the launcher's count", () => {
  test("setAppBadge(3) shows 3 on the launcher entry, clearAppBadge() hides it", bounded, async () => {
    await program.session.navigate(`${appUrl}/`);
    await program.waitForPage(`${appUrl}/`);
    const entry = "launcher application://app.quorvel.desktop.desktop";
    const lines = server.lines.length;
    const updates = () => server.lines.slice(lines).filter((line) => line.startsWith("launcher "));
    await program.session.execute("navigator.setAppBadge(3)");
    await waitUntil(() => updates().length === 1, { what: "the launcher entry's Update" });
    assert.equal(updates()[0], `${entry} 3 true`);
    const refused = await program.session.executeAsync(
      "const done = arguments[0]; navigator.setAppBadge(-1).then(() => done('set'), (e) => done(e.name));",
    );
    assert.equal(refused, "TypeError");
    await program.session.execute("navigator.clearAppBadge()");
    await waitUntil(() => updates().length === 2, { what: "the second Update" });
    assert.equal(updates()[1], `${entry} 0 false`, "a refused count sent nothing");
  });

  test("another site has no badge to set", bounded, async () => {
    await program.session.navigate(`${widget.origin}/`);
    await program.waitForPage(widget.origin);
    assert.equal(await program.session.execute("return typeof navigator.setAppBadge"), "undefined");
  });
});

describe("links to other applications", () => {
  const follow = async (address) => {
    await program.session.navigate(`${appUrl}/link?${new URLSearchParams({ to: address })}`);
    await program.waitForPage(`${appUrl}/link`);
    await clickWindow(pid());
  };

  test("a zoommtg: link asks, and Open Link hands it to the application", bounded, async (t) => {
    const since = program.captured.length;
    const link = "zoommtg://zoom.us/join?confno=123";
    await follow(link);
    await waitUntil(() => seen("scheme link: Open this link with Recorder?", since) === 1, { what: "the offer" });
    t.diagnostic(`screenshot: ${await shootWindow(pid(), "scheme-link-open")}`);
    assert.deepEqual(opened(), [], "nothing is handed over before the user says so");
    await typeInWindow(pid(), "alt+o");
    await waitUntil(() => opened().length === 1, { what: "the handler to be started" });
    assert.equal(opened()[0], link);
  });

  test("a file: link is never handed over, and asks nothing", bounded, async () => {
    const since = program.captured.length;
    const before = opened().length;
    await follow("file:///etc/hostname");
    await waitUntil(async () => (await out("followed")) === true, { what: "the click on the link" });
    // The click's navigation is decided before the next page's load: once that one has
    // loaded, the file link's turn is over.
    await program.session.navigate(`${appUrl}/?after-file`);
    await program.waitForPage(`${appUrl}/?after-file`);
    assert.equal(seen("scheme link", since), 0);
    assert.equal(opened().length, before);
  });

  test("a scheme nothing opens says so", bounded, async (t) => {
    const since = program.captured.length;
    await follow("nosuchmeeting://room/7");
    await waitUntil(() => seen("scheme link: No application can open this link", since) === 1, {
      what: "the line",
    });
    t.diagnostic(`screenshot: ${await shootWindow(pid(), "scheme-link-none")}`);
  });
});

// A driving session grants the camera and the screen itself (WebKit's automation answers for
// them), so these are asked of the program alone, started by a link to the meeting page; the
// page tells the server what it got.
describe("the camera and the screen, without a driving session", () => {
  test("are asked for; Allow gives the stand-in devices; a question left by a navigation refuses that request only", { timeout: 300000 }, async (t) => {
    await program.close();
    program = undefined;
    const since = reports.length;
    const run = spawnProgram(["quorvel://open/meeting"]);
    const { child, ended } = run;
    const said = (text) => run.text().split(text).length - 1;
    const reported = (what) => reports.slice(since).filter((r) => r.what === what);
    try {
      await waitUntil(() => reported("ready").length === 1, { timeout: 30000, what: `the meeting page (${run.text().slice(-800)})` });
      await clickWindow(child.pid);
      await waitUntil(() => said(`permission question: ${appUrl} wants to use your camera and microphone`) === 1, {
        what: "the camera's question",
      });
      t.diagnostic(`screenshot: ${await shootWindow(child.pid, "permission-camera")}`);
      await typeInWindow(child.pid, "alt+a");
      await waitUntil(() => reported("media").length === 1, { what: "the page's camera" });
      assert.equal(reported("media")[0].value, "audio,video");

      // The screen: asked, then the page goes elsewhere before an answer.
      await clickWindow(child.pid);
      const question = `permission question: ${appUrl} wants to share your screen`;
      await waitUntil(() => said(question) === 1, { what: "the screen's question" });
      t.diagnostic(`screenshot: ${await shootWindow(child.pid, "permission-screen")}`);
      await waitUntil(() => reported("ready").length === 2, { what: "the page to move on" });
      await waitUntil(() => said("permission question withdrawn") >= 2, { what: "the row to go" });
      await clickWindow(child.pid);
      await waitUntil(() => said(question) === 2, { what: "the question asked again" });
      await typeInWindow(child.pid, "alt+d");
      await waitUntil(() => reported("shared").length === 1, { what: "the page's answer" });
      assert.equal(reported("shared")[0].value, "NotAllowedError");
    } finally {
      child.kill("SIGTERM");
      await ended;
    }
  });
});
