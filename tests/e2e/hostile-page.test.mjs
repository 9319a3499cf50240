// What a page inside the window can do to the program when it means harm: frames put into
// the sign-in page, and messages far larger or deeper than any the page sends.
import assert from "node:assert/strict";
import http from "node:http";
import { after, before, describe, test } from "node:test";
import { Program, processStatus, programPid } from "./lib/program.mjs";

const TOKEN = "hostile-page-secret-token";

// The program's peak resident memory so far, in bytes.
const peakMemory = (pid) => Number.parseInt(processStatus(pid).VmHWM, 10) * 1024;

let program;
let server;
let frameOrigin;
before(async () => {
  program = await Program.start();
  assert.deepEqual(await program.invoke("save_session", { token: TOKEN, email: "a@example.test" }), {
    ok: true,
    value: null,
  });
  // An http frame: a page of another origin, as an injected frame would load.
  server = http.createServer((request, response) => {
    response.writeHead(200, { "content-type": "text/html" });
    response.end(`<!doctype html><script>${decodeURIComponent(request.url.slice(2))}</script>`);
  });
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  frameOrigin = `http://127.0.0.1:${server.address().port}`;
});
after(async () => {
  await program?.close();
  await new Promise((resolve) => server?.close(resolve));
});

// Run inside each frame: every way a frame's script might reach the commands, each
// reported to the top page as what it got. No answer within a second counts as refused.
const PROBE = `
(async () => {
  const within = (promise) => Promise.race([
    promise.then((value) => "answered " + JSON.stringify(value), (error) => "refused: " + String(error && error.message || error)),
    new Promise((resolve) => setTimeout(() => resolve("refused: no answer"), 1000)),
  ]);
  const attempt = (run) => within(new Promise((resolve) => resolve(run())));
  const byEvent = (target) => new Promise((resolve) => {
    target.addEventListener("quorvel-bridge-answer", (event) => resolve(event.detail));
    target.dispatchEvent(new CustomEvent("quorvel-bridge-call", {
      detail: "1:" + JSON.stringify({ cmd: "get_session", args: "{}" }) }));
  });
  const results = {
    handler: await attempt(() => window.webkit.messageHandlers.quorvelBridge.postMessage({ cmd: "get_session", args: "{}" })),
    own: await attempt(() => window.quorvelShell.invoke("get_session", {})),
    parent: await attempt(() => parent.quorvelShell.invoke("get_session", {})),
    top: await attempt(() => top.quorvelShell.invoke("get_session", {})),
    ownEvent: await attempt(() => byEvent(document)),
    parentEvent: await attempt(() => byEvent(parent.document)),
    save: await attempt(() => parent.quorvelShell.invoke("save_session", { token: "planted", email: "x" })),
  };
  parent.postMessage({ probe: results }, "*");
})();`;

// Puts one frame into the sign-in page and returns what its probe reported.
function probeFrame(attributes) {
  return program.session.executeAsync(
    `const [attributes, done] = arguments;
     addEventListener("message", function heard(event) {
       if (!event.data || !event.data.probe) return;
       removeEventListener("message", heard);
       done(event.data.probe);
     });
     const frame = document.createElement("iframe");
     for (const [name, value] of Object.entries(attributes)) frame.setAttribute(name, value);
     document.body.append(frame);`,
    [attributes],
  );
}

describe("frames in the sign-in page", () => {
  const frames = () => [
    ["a sandboxed srcdoc frame", { sandbox: "allow-scripts", srcdoc: `<script>${PROBE}</script>` }],
    ["a data: frame", { src: `data:text/html,${encodeURIComponent(`<script>${PROBE}</script>`)}` }],
    ["an http frame", { src: `${frameOrigin}/?${encodeURIComponent(PROBE)}` }],
  ];
  test("get every command refused, however they ask", async (t) => {
    for (const [what, attributes] of frames()) {
      const results = await probeFrame(attributes);
      t.diagnostic(`${what}: ${JSON.stringify(results)}`);
      for (const [way, outcome] of Object.entries(results)) {
        assert.match(outcome, /^refused/, `${what}, ${way}: ${outcome}`);
        assert.doesNotMatch(outcome, new RegExp(TOKEN), `${what}, ${way}`);
      }
    }
    // Nothing a frame asked for was done: the saved session is the one the page saved.
    const session = await program.invoke("get_session", {});
    assert.deepEqual(session, { ok: true, value: { token: TOKEN, email: "a@example.test" } });
  });
});

describe("messages past the limits", () => {
  const nested = (depth) => "[".repeat(depth) + "]".repeat(depth);
  // Sent from the page in every form a page script has; each is refused with its text.
  const cases = [
    ["a 30,000-deep api_fetch body", "api_fetch", `({ args: { apiUrl: "x", path: "auth/login", body: JSON.parse(${JSON.stringify(nested(30000))}) } })`, "bridge message nested deeper than 64 levels"],
    ["a message over 64 KiB", "get_config", `({ pad: "x".repeat(70 * 1024) })`, "bridge message larger than 64 KiB"],
  ];
  test("are refused with their texts, and the page goes on", async () => {
    for (const [what, command, args, error] of cases) {
      const answer = await program.session.executeAsync(
        `const [command, done] = arguments;
         window.quorvelShell.invoke(command, ${args}).then(
           (value) => done({ ok: true, value }), (error) => done({ ok: false, error: String(error) }));`,
        [command],
      );
      assert.deepEqual(answer, { ok: false, error }, what);
    }
    const config = await program.invoke("get_config", {});
    assert.equal(config.ok, true);
  });

  test("50 MB from the page: the window keeps answering and memory stays", async () => {
    const pid = programPid(program);
    const before = peakMemory(pid);
    const started = Date.now();
    const answer = await program.session.executeAsync(
      `const done = arguments[0];
       const big = "x".repeat(50 * 1024 * 1024);
       const asked = [
         window.quorvelShell.invoke("get_session", { big }),
         new Promise((resolve, reject) => {
           try {
             window.webkit.messageHandlers.quorvelBridge.postMessage({ cmd: "get_session", args: big }).then(resolve, reject);
           } catch (error) {
             reject(error);
           }
         }),
       ];
       Promise.allSettled(asked).then((outcomes) =>
         done(outcomes.map((o) => o.status + ": " + String(o.reason && o.reason.message || o.reason))));`,
    );
    assert.equal(answer[0], "rejected: bridge message larger than 64 KiB");
    assert.match(answer[1], /^rejected: .*undefined/, "the page has no handler of its own to post to");
    assert.deepEqual(await program.invoke("get_config", {}).then((a) => a.ok), true);
    const rise = peakMemory(pid) - before;
    process.stdout.write(`# 50 MB message: peak memory rose ${rise} bytes in ${Date.now() - started} ms\n`);
    assert.ok(rise < 10 * 1024 * 1024, `the program's peak memory rose by ${rise} bytes`);
  });

  // Last: the window leaves the sign-in page. A page of another origin has the page script
  // too (it is in every top frame), and is refused whatever it sends, 50 MB included.
  test("a foreign page is refused, and 50 MB from it cost the program nothing", async () => {
    assert.deepEqual(await program.invoke("open_quorvel", { url: `${frameOrigin}/?0` }), { ok: true, value: null });
    await program.waitForPage(frameOrigin);
    const pid = programPid(program);
    const before = peakMemory(pid);
    const answers = await program.session.executeAsync(
      `const done = arguments[0];
       const asked = [
         window.quorvelShell.invoke("get_session", { big: "x".repeat(50 * 1024 * 1024) }),
         window.quorvelShell.invoke("get_session", {}),
       ];
       Promise.allSettled(asked).then((outcomes) => done(outcomes.map((o) => o.status + ": " + String(o.reason))));`,
    );
    assert.deepEqual(answers, [
      "rejected: bridge message larger than 64 KiB",
      "rejected: Command get_session is not allowed from this page",
    ]);
    const rise = peakMemory(pid) - before;
    process.stdout.write(`# 50 MB from a foreign page: peak memory rose ${rise} bytes\n`);
    assert.ok(rise < 10 * 1024 * 1024, `the program's peak memory rose by ${rise} bytes`);
  });
});
