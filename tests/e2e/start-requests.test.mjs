// ctest: RESOURCE_LOCK devserver
// ctest: RUN_SERIAL
// What the service sees of a start, request by request: the page's calls in their order,
// each with exactly its method, address, headers and body, and nothing besides. However the
// program hurries its start, this record must stay the same.
import assert from "node:assert/strict";
import { mkdirSync, rmSync, writeFileSync } from "node:fs";
import path from "node:path";
import { after, before, test } from "node:test";
import { DevServer, WatchedProgram, apiUrl, devOrigin } from "./lib/devserver.mjs";
import { packagedOrigin, sessionFile } from "./lib/program.mjs";
import { installRecordingHandler } from "./lib/recording_handler.mjs";
import { waitUntil } from "./lib/webdriver.mjs";

const email = "returning@example.com";
const host = new URL(devOrigin).host;
const api = new URL(apiUrl).pathname;

let devserver;
let opened;
before(async () => {
  // The program reports the steps of its start, the calls it begins early among them.
  process.env.QUORVEL_TRACE_START = "1";
  devserver = await DevServer.start();
  opened = installRecordingHandler(["http", "https"]);
});
after(async () => {
  rmSync(sessionFile(), { force: true });
  await devserver?.stop();
});

async function post(route, body) {
  const response = await fetch(`${apiUrl}/${route}`, {
    method: "POST",
    headers: { "Content-Type": "application/json" },
    body: JSON.stringify(body),
  });
  return (await response.json()).data;
}

// Signs in through the service's API and saves the session as the program would; the token
// goes to the file only, and is returned so a test can make sure it shows nowhere else.
async function saveSession() {
  const since = devserver.lines.length;
  await post("auth/login", { email });
  const code = await devserver.codeFor(email, { since });
  const { token } = await post("auth/verify", { email, code, name: "Quorvel Desktop" });
  mkdirSync(path.dirname(sessionFile()), { recursive: true, mode: 0o700 });
  writeFileSync(sessionFile(), `{\n  "token": ${JSON.stringify(token)},\n  "email": ${JSON.stringify(email)}\n}`, {
    mode: 0o600,
  });
  return token;
}

const updateCheck = {
  method: "GET",
  target: `${api}/app/update?platform=${process.arch === "arm64" ? "linux-aarch64" : "linux-x86_64"}&current=0.1.0`,
  headers: { Accept: "*/*", Host: host },
  body: null,
};
const webviewSession = {
  method: "POST",
  target: `${api}/session/webview`,
  headers: {
    Accept: "application/json",
    Authorization: `Bearer <token of ${email}>`,
    "Content-Length": "12",
    "Content-Type": "application/json",
    Host: host,
  },
  body: { next: "/" },
};
// The web view's own request for the web app: its headers are the engine's, so only the
// method and the address are compared.
const webApp = { method: "GET", target: "/app?ticket=<ticket>" };

function pageShows(program, script) {
  return waitUntil(
    async () => (await program.session.url()).startsWith(packagedOrigin) && program.session.execute(script),
    { timeout: 20000, what: script },
  );
}

// The program's own start steps for the web-view session, begun before the page asks for it.
const earlySteps = ["early session/webview begun", "early session/webview answered"];
const tracedSteps = (program) =>
  program
    .output()
    .split("\n")
    .map((line) => line.match(/start trace: [0-9.]+ (.*)$/)?.[1])
    .filter((step) => step !== undefined);

const cases = [
  {
    name: "a saved session: the update check, the web-view session, then the web app",
    session: true,
    update: "none",
    expected: [updateCheck, webviewSession, webApp],
    early: earlySteps,
    ended: (program) => program.waitForPage(`${devOrigin}/app?ticket=`, 20000),
  },
  {
    name: "a damaged saved session: the update check alone",
    session: "damaged",
    update: "none",
    expected: [updateCheck],
    ended: (program) =>
      pageShows(program, "return document.getElementById('email-error').textContent.startsWith('The saved session could not')"),
  },
  {
    name: "no saved session: the update check alone",
    session: false,
    update: "none",
    expected: [updateCheck],
    ended: (program) => pageShows(program, "return document.activeElement?.id === 'email-input'"),
  },
  {
    name: "a required update: the update check alone, and the download page goes to the browser",
    session: true,
    update: "mandatory",
    expected: [updateCheck],
    early: [],
    ended: async (program) => {
      await pageShows(program, "return document.getElementById('boot-status').textContent.startsWith('Update required')");
      await waitUntil(() => opened().includes(`${devOrigin}/download`), { what: "the download page opened" });
    },
  },
  {
    // The link's place replaces the sign-in page before it loads, so the page asks nothing.
    name: "a start by a link with a saved session: the link's place alone",
    session: true,
    update: "none",
    args: ["quorvel://open/sprints/9"],
    expected: [{ method: "GET", target: "/sprints/9" }],
    early: [],
    ended: async (program) => {
      await program.waitForPage(`${devOrigin}/sprints/9`, 20000);
      // Calls begun at launch would have reached the service long before the place loaded.
      await waitUntil(() => tracedSteps(program).includes("setup done"), { what: "the start's last step" });
    },
  },
  {
    // The sign-in link opens no place: the sign-in page starts as without a link.
    name: "a start by the sign-in link with a saved session: as a start without one",
    session: true,
    update: "none",
    args: ["quorvel://login"],
    expected: [updateCheck, webviewSession, webApp],
    early: earlySteps,
    ended: (program) => program.waitForPage(`${devOrigin}/app?ticket=`, 20000),
  },
  {
    name: "an expired session: the update check, then the refused web-view session",
    session: true,
    update: "none",
    expire: true,
    // The service no longer knows the token the program sends.
    expected: [
      updateCheck,
      { ...webviewSession, headers: { ...webviewSession.headers, Authorization: "Bearer <token of nobody>" } },
    ],
    ended: (program) =>
      pageShows(program, "return !document.getElementById('email-error').hidden && document.activeElement?.id !== 'email-input'"),
  },
];

for (const c of cases) {
  test(c.name, async () => {
    rmSync(sessionFile(), { force: true });
    const token = c.session ? await saveSession() : undefined;
    if (c.session === "damaged") writeFileSync(sessionFile(), '{\n  "token": "cut sh', { mode: 0o600 });
    if (c.expire) await devserver.expireTokens();
    await devserver.setUpdate(c.update);
    await devserver.clearRequests();
    const program = await WatchedProgram.launch({ args: c.args });
    try {
      await c.ended(program);
      const seen = (await devserver.requests()).map((request, index) =>
        c.expected[index]?.headers === undefined ? { method: request.method, target: request.target } : request,
      );
      assert.deepEqual(seen, c.expected);
      if (c.early) {
        const steps = tracedSteps(program);
        assert.ok(steps.includes("application built"), "the program traces its start");
        assert.deepEqual(
          steps.filter((step) => step.includes("session/webview")),
          c.early,
        );
      }
      // Neither the token nor the web app's one-time address shows in what the program says.
      if (token) assert.ok(!program.output().includes(token), "the token in the program's output");
      assert.ok(!program.output().includes("ticket="), "a ticket in the program's output");
    } finally {
      await program.close();
    }
  });
}

// The page's first calls are made for it as its document begins. An answer the page has not
// taken yet gives way to a change: after a required update the page never reads the session,
// and a session saved after that is what the next read returns.
test("an early session read that the page never took gives way to a save", async () => {
  rmSync(sessionFile(), { force: true });
  await devserver.setUpdate("mandatory");
  await devserver.clearRequests();
  const program = await WatchedProgram.launch();
  try {
    await pageShows(program, "return document.getElementById('boot-status').textContent.startsWith('Update required')");
    const saved = await program.invoke("save_session", { token: "early-token", email: "early@example.com" });
    assert.deepEqual(saved, { ok: true, value: null });
    const read = await program.invoke("get_session", {});
    assert.deepEqual(read, { ok: true, value: { token: "early-token", email: "early@example.com" } });
    // The update check went out once, as the page's first call.
    assert.deepEqual(await devserver.requests(), [updateCheck]);
  } finally {
    await program.close();
  }
});
