// Handing addresses to the desktop's default handler: open_external and clicks on external
// links. The test's own XDG directories register a recording handler as the default for
// http, https, mailto and a few more, so what GIO launches is written down instead of a
// browser opening.
import assert from "node:assert/strict";
import { writeFileSync } from "node:fs";
import http from "node:http";
import path from "node:path";
import { setTimeout as sleep } from "node:timers/promises";
import { after, before, describe, test } from "node:test";
import { Program, packagedOrigin } from "./lib/program.mjs";
import { installRecordingHandler } from "./lib/recording_handler.mjs";
import { waitUntil } from "./lib/webdriver.mjs";

// The other schemes (and plain text, which a file: address opens as) are there so that an
// address that must never go out would be written down if it did.
const opened = installRecordingHandler([
  "http", "https", "mailto", "smb", "ssh", "quorvel-other-app", "text/plain",
]);
const textFile = path.join(process.env.QUORVEL_E2E_SCRATCH, "notes.txt");
writeFileSync(textFile, "notes\n");

async function expectOpened(address) {
  await waitUntil(() => opened().includes(address), { what: `${address} to reach the handler` });
}

// Nothing was launched: give a launch time to happen, then look.
async function expectNothingOpenedSince(count) {
  await sleep(700);
  assert.deepEqual(opened().slice(count), []);
}

let program;
before(async () => {
  program = await Program.start();
});
after(async () => {
  await program?.close();
});

describe("open_external", () => {
  test("hands an https address to the default handler", async () => {
    const address = "https://downloads.example/quorvel?v=0.2.0";
    assert.deepEqual(await program.invoke("open_external", { url: address }), { ok: true, value: null });
    await expectOpened(address);
  });

  // The address comes from the update service's answer: only web addresses go to the
  // handler, whatever else the desktop has a program for.
  for (const address of [
    `file://${textFile}`,
    "smb://fileserver.example/share",
    "ssh://admin@host.example",
    "quorvel-other-app:run?task=1",
  ]) {
    test(`refuses ${address.split(":")[0]}: and hands nothing over`, async () => {
      const before = opened().length;
      assert.deepEqual(await program.invoke("open_external", { url: address }), {
        ok: false,
        error: "only http and https addresses open in the browser",
        kind: "string",
      });
      await expectNothingOpenedSince(before);
    });
  }

  for (const text of ["-x", "--help", "-https://example.org/"]) {
    test(`never lets "${text}" be read as an option`, async () => {
      const before = opened().length;
      const answer = await program.invoke("open_external", { url: text });
      assert.equal(answer.ok, false);
      assert.ok(answer.error.length > 0);
      await expectNothingOpenedSince(before);
    });
  }
});

describe("the opener's own command from the packaged page", () => {
  const refused = ["file:///etc/passwd", "ftp://example.org/f", "javascript:alert(1)", "quorvel://x", "relative/path"];
  for (const address of refused) {
    test(`refuses ${address}`, async () => {
      const before = opened().length;
      assert.deepEqual(await program.invoke("plugin:opener|open_url", { url: address }), {
        ok: false,
        error: `Not allowed to open url ${address}`,
        kind: "string",
      });
      await expectNothingOpenedSince(before);
    });
  }

  test("opens an address that matches a pattern", async () => {
    const answer = await program.invoke("plugin:opener|open_url", { url: "HTTPS://Example.org/Case" });
    assert.deepEqual(answer, { ok: true, value: null });
    await expectOpened("https://example.org/Case");
  });
});

describe("clicks on links in the packaged page", () => {
  before(async () => {
    await program.session.execute(`
      const add = (id, href, target, cancel) => {
        const link = document.createElement("a");
        link.id = id; link.href = href; link.textContent = id;
        if (target) link.target = target;
        if (cancel) link.addEventListener("click", (event) => event.preventDefault());
        link.style = "display:block;position:relative;z-index:99999;padding:4px";
        document.body.prepend(link);
      };
      add("blank-https", "https://example.org/blank", "_blank");
      add("blank-mailto", "mailto:someone@example.org", "_blank");
      add("blank-ftp", "ftp://example.org/file", "_blank");
      add("cancelled", "https://example.org/cancelled", "_blank", true);
      add("plain", "https://example.org/plain", "");
      add("nested", "https://example.org/nested", "_blank");
      document.getElementById("nested").innerHTML = "<span id='inner'>inner</span>";
    `);
  });

  const cases = [
    // [element, what the handler receives or null]
    ["#blank-https", "https://example.org/blank"],
    ["#blank-mailto", "mailto:someone@example.org"],
    ["#inner", "https://example.org/nested"],
    ["#blank-ftp", null],
    ["#cancelled", null],
  ];
  for (const [selector, expected] of cases) {
    test(`${selector} ${expected ? "opens " + expected : "is left to the web view"}`, async () => {
      const before = opened().length;
      await program.session.clickElement(await program.session.findElement(selector));
      if (expected) await expectOpened(expected);
      else await expectNothingOpenedSince(before);
      assert.ok((await program.session.url()).startsWith(packagedOrigin));
    });
  }

  test("a Ctrl-click on a plain link opens it outside", async () => {
    const element = await program.session.findElement("#plain");
    await program.session.performActions([
      { type: "key", id: "keyboard", actions: [{ type: "keyDown", value: "\uE009" }] },
      {
        type: "pointer",
        id: "mouse",
        parameters: { pointerType: "mouse" },
        actions: [
          { type: "pause", duration: 0 },
          { type: "pointerMove", origin: { "element-6066-11e4-a52e-4f735466cecf": element }, x: 0, y: 0 },
          { type: "pointerDown", button: 0 },
          { type: "pointerUp", button: 0 },
        ],
      },
    ]);
    await program.session.releaseActions();
    await expectOpened("https://example.org/plain");
    assert.ok((await program.session.url()).startsWith(packagedOrigin));
  });
});

describe("clicks on links in a page of another origin", () => {
  let server;
  before(async () => {
    server = http.createServer((request, response) => {
      response.writeHead(200, { "content-type": "text/html" });
      response.end(`<!doctype html><a id="out" href="https://example.org/from-web-app" target="_blank"
        style="display:block;padding:20px">out</a>`);
    });
    await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  });
  after(() => new Promise((resolve) => server.close(resolve)));

  // The web app may not use the opener: the script leaves the click to the web view, whose
  // policy hands what the user clicked to the default handler (new-windows.test.mjs, with
  // real input). A click made by a script is no user's and opens nothing.
  test("are left to the web view, and a script's click opens nothing", async () => {
    const origin = `http://127.0.0.1:${server.address().port}`;
    await program.invoke("open_quorvel", { url: `${origin}/` });
    await program.waitForPage(origin);
    const before = opened().length;
    const cancelled = await program.session.execute(`
      const event = new MouseEvent("click", { bubbles: true, cancelable: true, button: 0 });
      document.getElementById("out").dispatchEvent(event);
      return event.defaultPrevented;`);
    assert.equal(cancelled, false);
    await expectNothingOpenedSince(before);
    assert.ok((await program.session.url()).startsWith(origin));
  });
});
