// ctest: RESOURCE_LOCK devserver
// The service commands as the page uses them: api_fetch and check_update go from the
// packaged page through the bridge to the stand-in service on loopback and come back as the
// page's resolve or reject, with the texts the page shows and the session token kept out of
// every one of them.
import assert from "node:assert/strict";
import net from "node:net";
import { after, before, describe, test } from "node:test";
import { DevServer, devOrigin, devPort } from "./lib/devserver.mjs";
import { Program } from "./lib/program.mjs";
import { freePort, waitUntil } from "./lib/webdriver.mjs";

const email = "service-e2e@example.com";

let server;
let program;
let config;
// A live token of the devserver, got through the page's own sign-in calls. It rides along
// in the calls that fail, and no rejection text may carry it.
let token;

function portAnswers(port) {
  return new Promise((resolve) => {
    const socket = net.connect(port, "127.0.0.1");
    socket.once("connect", () => {
      socket.destroy();
      resolve(true);
    });
    socket.once("error", () => resolve(false));
  });
}

// The port is fixed, and test runs outside this CTest run (other work trees' builds, a
// developer's devserver) may hold it for a while: wait for it rather than fail at once.
// Should another take it between the look and the start, the start fails and is tried again.
async function startDevServer() {
  return waitUntil(async () => !(await portAnswers(devPort)) && DevServer.start(), {
    timeout: 200000,
    interval: 500,
    what: `port ${devPort} to be free for the devserver`,
  });
}

before(async () => {
  server = await startDevServer();
  program = await Program.start();
  const answer = await program.invoke("get_config", {});
  assert.equal(answer.ok, true);
  config = answer.value;
  assert.equal(config.apiUrl, `${devOrigin}/api/desktop/v1`, "the test build talks to the devserver");
});
after(async () => {
  await program?.close();
  await server?.stop();
});

function apiFetch(args) {
  return program.invoke("api_fetch", { args });
}

// The rejection text of an answer, after making sure it is a string rejection that does not
// carry the token. The check comes first and says nothing of the text, so a leaked token can
// never reach the test log through an assertion message.
function rejection(answer) {
  assert.ok(token, "the sign-in test has got a token");
  assert.equal(answer.ok, false, "the call rejects");
  assert.equal(answer.kind, "string");
  assert.ok(!answer.error.includes(token), "the rejection text carries the session token");
  return answer.error;
}

describe("api_fetch", () => {
  test("auth/login resolves with the service's data and the code goes out", async () => {
    const since = server.lines.length;
    const answer = await apiFetch({ apiUrl: config.apiUrl, path: "auth/login", method: "POST", body: { email } });
    assert.deepEqual(answer, { ok: true, value: { sent: true } });
    assert.match(await server.codeFor(email, { since }), /^\S+$/);
  });

  test("auth/verify with the right code resolves with a token and the user", async () => {
    const since = server.lines.length;
    await apiFetch({ apiUrl: config.apiUrl, path: "/auth/login", method: "post", body: { email } });
    const code = await server.codeFor(email, { since });
    const answer = await apiFetch({ apiUrl: `${config.apiUrl}/`, path: "auth/verify", method: "POST", body: { code, email } });
    assert.equal(answer.ok, true, `auth/verify answered ${answer.error}`);
    assert.deepEqual(Object.keys(answer.value).sort(), ["token", "user"]);
    assert.deepEqual(answer.value.user, { email });
    assert.ok(/^[a-z0-9]{40}$/.test(answer.value.token), "the token has the devserver's form");
    token = answer.value.token;
    // The token works: the service hands out a web-app address for it.
    const webview = await apiFetch({ apiUrl: config.apiUrl, path: "session/webview", method: "POST", token });
    assert.equal(webview.ok, true, `session/webview answered ${webview.error}`);
    assert.ok(webview.value.url.startsWith(`${devOrigin}/app?ticket=`));
  });

  describe("rejects with the service's or the client's text", () => {
    const status = (query) => ({ path: `__test/status?${new URLSearchParams(query)}` });
    const cases = [
      // [what, args without the token, rejection text]
      [
        "a wrong code",
        { path: "auth/verify", method: "POST", body: { email, code: "000000x" } },
        "401:invalid_code:That code is not right.",
      ],
      [
        "an address without an @",
        { path: "auth/login", method: "POST", body: { email: "nobody" } },
        "400:invalid_email:Enter a valid email address.",
      ],
      ["an endpoint the service does not have", { path: "no/such/endpoint" }, "404:not_found:No such endpoint."],
      [
        "a 404 web page",
        status({ code: 404, type: "text/html", body: "<!doctype html><h1>Not Found</h1>" }),
        "404:invalid:Desktop API is not available on this server yet (404).",
      ],
      [
        "a 502 web page",
        status({ code: 502, type: "text/html; charset=utf-8", body: "<html><body>Bad Gateway</body></html>" }),
        "502:invalid:Server returned a web page instead of JSON.",
      ],
      [
        "a 502 that is neither JSON nor a web page",
        status({ code: 502, type: "text/plain", body: "Bad Gateway" }),
        "502:invalid:Could not read the server response.",
      ],
      [
        "a JSON failure without code or message",
        status({ code: 500, type: "application/json", body: '{"ok":false}' }),
        "500:error:Request failed",
      ],
      // The token goes to the program's own API only; nothing is sent.
      [
        "an apiUrl that is not the program's API",
        { apiUrl: `${devOrigin}/__test`, path: "status?code=200" },
        `api_fetch only calls the desktop API at ${devOrigin}/api/desktop/v1`,
      ],
      [
        "a path that climbs out of the API",
        { path: "../../../__test/status?code=200" },
        "path is not under the desktop API: ../../../__test/status?code=200",
      ],
      ["method HEAD", { path: "auth/login", method: "HEAD" }, "unsupported method: HEAD"],
      ["method connect, reported upper-cased", { path: "auth/login", method: "connect" }, "unsupported method: CONNECT"],
    ];
    for (const [what, args, text] of cases) {
      test(what, async () => {
        const answer = await apiFetch({ apiUrl: config.apiUrl, ...args, token });
        assert.equal(rejection(answer), text);
      });
    }
  });

  describe("rejects bad arguments with the invalid-argument text", () => {
    const cases = [
      // [what, whole payload, rejection text]
      [
        "no apiUrl",
        () => ({ args: { path: "auth/login", token } }),
        "invalid args `args` for command `api_fetch`: missing field `apiUrl`",
      ],
      [
        "no path",
        () => ({ args: { apiUrl: config.apiUrl, token } }),
        "invalid args `args` for command `api_fetch`: missing field `path`",
      ],
      [
        "a path that is a number",
        () => ({ args: { apiUrl: config.apiUrl, path: 5, token } }),
        "invalid args `args` for command `api_fetch`: invalid type: integer `5`, expected a string",
      ],
      [
        "no args at all",
        () => ({ apiUrl: config.apiUrl, path: "auth/login", token }),
        "invalid args `args` for command `api_fetch`: command api_fetch missing required key args",
      ],
      [
        "args that are a string",
        () => ({ args: "auth/login" }),
        'invalid args `args` for command `api_fetch`: invalid type: string "auth/login", expected struct ApiFetchArgs',
      ],
    ];
    for (const [what, payload, text] of cases) {
      test(what, async () => {
        assert.equal(rejection(await program.invoke("api_fetch", payload())), text);
      });
    }
  });

  // The token goes to the program's own API only: a call that names another address is
  // refused, and nothing reaches a server listening there.
  test("a service at another address is not called, with or without the token", async () => {
    let connections = 0;
    const other = net.createServer((socket) => {
      connections += 1;
      socket.destroy();
    });
    await new Promise((resolve) => other.listen(0, "127.0.0.1", resolve));
    try {
      const apiUrl = `http://127.0.0.1:${other.address().port}/api/desktop/v1`;
      for (const withToken of [token, null]) {
        const answer = await apiFetch({ apiUrl, path: "auth/logout", method: "POST", token: withToken });
        assert.equal(rejection(answer), `api_fetch only calls the desktop API at ${devOrigin}/api/desktop/v1`);
      }
      assert.equal(connections, 0, "nothing reached the other server");
    } finally {
      await new Promise((resolve) => other.close(resolve));
    }
  });
});

describe("check_update", () => {
  after(() => server.setUpdate("none"));

  const modes = [
    // [mode, what the page gets]
    ["none", { update_available: false, mandatory: false, version: "0.1.0" }],
    ["optional", { update_available: true, mandatory: false, version: "9.9.9" }],
    ["mandatory", { update_available: true, mandatory: true, version: "9.9.9" }],
  ];
  for (const [mode, expected] of modes) {
    test(`resolves with the service's data when an update is ${mode}`, async () => {
      await server.setUpdate(mode);
      const answer = await program.invoke("check_update", {
        apiUrl: config.apiUrl,
        platform: config.platform,
        current: config.version,
      });
      assert.deepEqual(answer, { ok: true, value: { ...expected, url: `${devOrigin}/download` } });
    });
  }

  test("the current version reaches the service as given, encoded", async () => {
    await server.setUpdate("none");
    const current = "1.0.0-rc 1&x=y";
    const answer = await program.invoke("check_update", { apiUrl: config.apiUrl, platform: config.platform, current });
    assert.equal(answer.ok, true, `check_update answered ${answer.error}`);
    assert.equal(answer.value.version, current);
  });

  const failures = [
    // [what, args, rejection text]
    [
      "a 503 from the service",
      // The fragment is never sent, so the update path lands behind it and the status
      // route answers.
      () => ({ apiUrl: `${devOrigin}/__test/status?code=503&type=text/plain&body=busy#`, platform: "linux", current: "0.1.0" }),
      "update check failed (503 Service Unavailable)",
    ],
    [
      "no current",
      () => ({ apiUrl: config.apiUrl, platform: config.platform }),
      "invalid args `current` for command `check_update`: command check_update missing required key current",
    ],
    [
      "a current that is a number",
      () => ({ apiUrl: config.apiUrl, platform: config.platform, current: 1 }),
      "invalid args `current` for command `check_update`: invalid type: integer `1`, expected a string",
    ],
  ];
  for (const [what, args, text] of failures) {
    test(`rejects ${what}`, async () => {
      assert.equal(rejection(await program.invoke("check_update", args())), text);
    });
  }

  test("rejects when the service is not listening", async () => {
    const port = await freePort();
    const answer = await program.invoke("check_update", {
      apiUrl: `http://127.0.0.1:${port}/api/desktop/v1`,
      platform: "linux",
      current: "0.1.0",
    });
    assert.equal(
      rejection(answer),
      `error sending request for url (http://127.0.0.1:${port}/api/desktop/v1/app/update?platform=linux&current=0.1.0)`,
    );
  });
});

describe("a slow call", () => {
  test("does not hold up get_session invoked after it", async () => {
    // Both calls leave the page before either is awaited; the page notes the order in which
    // they settle. The service holds the first answer long enough that only a bridge that
    // waits for it could let it settle first.
    const settled = await program.session.executeAsync(
      `const [apiUrl, done] = arguments;
       const order = [];
       const note = (name, promise) =>
         promise.then(
           (value) => order.push({ name, ok: true, value: value === undefined ? null : value }),
           (error) => order.push({ name, ok: false, error: String(error) }));
       const slow = note("api_fetch", window.quorvelShell.invoke("api_fetch",
         { args: { apiUrl, path: "__test/slow?ms=2000" } }));
       const quick = note("get_session", window.quorvelShell.invoke("get_session", {}));
       Promise.all([slow, quick]).then(() => done(order));`,
      [`${devOrigin}/api/desktop/v1`],
    );
    assert.deepEqual(settled, [
      { name: "get_session", ok: true, value: null },
      { name: "api_fetch", ok: true, value: { slept: 2000 } },
    ]);
  });
});
