// ctest: RESOURCE_LOCK devserver
// A person's way through the sign-in page in the real program, against the stand-in service:
// first sign-in, restart with the saved session, expiry, a required update, and sign-out
// after a failure.
import assert from "node:assert/strict";
import { existsSync, mkdirSync, readFileSync, rmSync, statSync, writeFileSync } from "node:fs";
import path from "node:path";
import { setTimeout as sleep } from "node:timers/promises";
import { after, before, describe, test } from "node:test";
import { DevServer, WatchedProgram, apiUrl, devOrigin, portRefuses } from "./lib/devserver.mjs";
import { packagedOrigin, readSessionFile, sessionFile } from "./lib/program.mjs";
import { installRecordingHandler } from "./lib/recording_handler.mjs";
import { waitUntil } from "./lib/webdriver.mjs";

const webAppPrefix = `${devOrigin}/app?ticket=`;

// What the page shows, read in one go.
async function pageState(program) {
  return program.session.execute(`
    const byId = (id) => document.getElementById(id);
    const shown = (id) => !byId(id).classList.contains("is-hidden");
    const message = (id) => (byId(id).hidden ? null : byId(id).textContent);
    return {
      panels: [...document.querySelectorAll("[data-panel]")]
        .filter((panel) => !panel.classList.contains("is-hidden"))
        .map((panel) => panel.dataset.panel),
      bootStatus: byId("boot-status").textContent,
      emailError: message("email-error"),
      codeError: message("code-error"),
      codeLabel: byId("code-email-label").textContent,
      enterStatus: byId("enter-status").textContent,
      enterError: message("enter-error"),
      retryShown: shown("enter-retry"),
      signoutShown: shown("enter-signout"),
      emailSubmit: [byId("email-submit").textContent, byId("email-submit").disabled],
      codeSubmit: [byId("code-submit").textContent, byId("code-submit").disabled],
      focused: document.activeElement?.id ?? null,
    };`);
}

// Waits until a condition on the page state holds and returns that state; on a timeout the
// error shows the last state seen (texts and panels only, never a token).
async function waitForState(program, check, what, timeout = 15000) {
  let last;
  try {
    return await waitUntil(
      async () => {
        last = await pageState(program);
        return check(last) ? last : false;
      },
      { timeout, what },
    );
  } catch (error) {
    error.message += `; last page state: ${JSON.stringify(last)}`;
    throw error;
  }
}

function waitForPanel(program, name, timeout = 15000) {
  return waitForState(
    program,
    (state) => state.panels.length === 1 && state.panels[0] === name,
    `the ${name} panel`,
    timeout,
  );
}

// A person acts on what the window shows; a signed-in start holds the sign-in page out of
// sight for a moment after it loaded.
function inSight(program) {
  return waitUntil(() => program.session.execute("return document.visibilityState === 'visible'"), {
    what: "the page in sight",
  });
}

async function typeInto(program, selector, text) {
  await inSight(program);
  const element = await program.session.findElement(selector);
  await program.session.request("POST", `/element/${element}/value`, { text });
}

async function click(program, selector) {
  await inSight(program);
  await program.session.clickElement(await program.session.findElement(selector));
}

// Types the address (as a person might), submits, and returns the code the service printed.
async function requestCode(program, devserver, typed) {
  const since = devserver.lines.length;
  await typeInto(program, "#email-input", typed);
  await click(program, "#email-submit");
  const email = typed.trim().toLowerCase();
  const code = await devserver.codeFor(email, { since });
  await waitForPanel(program, "code");
  return code;
}

async function enterCode(program, code) {
  await program.session.execute(`document.getElementById("code-input").value = ""`);
  await typeInto(program, "#code-input", code);
  await click(program, "#code-submit");
}

async function webAppText(program) {
  await program.waitForPage(webAppPrefix);
  return program.session.execute(`return document.getElementById("signed-in")?.textContent ?? null`);
}

// Reads the saved token without ever putting it into an assertion message.
function savedToken() {
  const text = readFileSync(sessionFile(), "utf8");
  return JSON.parse(text).token;
}

function assertNotLeaked(token, places) {
  for (const [where, text] of Object.entries(places)) {
    assert.ok(!text.includes(token), `the session token appears in ${where}`);
  }
}

let devserver;
before(async () => {
  devserver = await DevServer.start();
});
after(async () => {
  await devserver?.stop();
});

describe("a new user signs in with e-mail and code", () => {
  let program;
  const typed = "  Ada.Lovelace@Example.COM ";
  const email = "ada.lovelace@example.com";
  let code;
  after(async () => {
    await program?.close();
  });

  test("the home panel asks for the address, focused", async () => {
    program = await WatchedProgram.launch();
    await program.waitForPage(packagedOrigin);
    const state = await waitForPanel(program, "home");
    assert.equal(state.focused, "email-input");
    assert.equal(state.emailError, null);
    assert.equal(existsSync(sessionFile()), false);
    // The shown page asks for its web fonts: their links left the inert template for the head.
    const fonts = await program.session.execute(
      `return [!!document.querySelector("template#web-fonts"), document.head.querySelectorAll('link[href^="https://fonts.g"]').length]`,
    );
    assert.deepEqual(fonts, [false, 3]);
  });

  test("the address is sent trimmed and in lower case, and shown after Sent to", async () => {
    code = await requestCode(program, devserver, typed);
    assert.match(code, /^[0-9]{6}$/);
    const state = await pageState(program);
    assert.equal(state.codeLabel, email);
    assert.equal(
      await program.session.execute(`return document.querySelector("#code-email-label").parentElement.textContent`),
      `Sent to ${email}`,
    );
    assert.equal(state.focused, "code-input");
    assert.equal(state.codeError, null);
    assert.deepEqual(state.emailSubmit, ["Continue", false]);
  });

  test("a wrong code shows the service's message under the code field and keeps the panel", async () => {
    const wrong = String((Number(code[0]) + 1) % 10) + code.slice(1);
    await enterCode(program, wrong);
    const state = await waitForState(program, (s) => s.codeError !== null, "the code error");
    assert.deepEqual(state.panels, ["code"]);
    assert.equal(state.codeError, "That code is not right.");
    assert.deepEqual(state.codeSubmit, ["Enter the sprint", false]);
    assert.equal(existsSync(sessionFile()), false, "no session is saved for a wrong code");
  });

  test("the right code opens the web app in the window, signed in as the user", async () => {
    await enterCode(program, code);
    assert.equal(await webAppText(program), `Signed in as ${email}`);
    assert.ok((await program.session.url()).startsWith(webAppPrefix));
  });

  test("the session file is owner-only, four lines, and the token is not printed", async () => {
    const file = sessionFile();
    assert.equal(path.basename(path.dirname(file)), "app.quorvel.desktop");
    assert.equal(statSync(file).mode & 0o777, 0o600);
    const lines = readFileSync(file, "utf8").split("\n");
    assert.equal(lines.length, 4, "four lines, no final line feed");
    assert.equal(lines[0], "{");
    // The token line is checked by pattern only, so a failure never shows the token.
    assert.ok(/^ {2}"token": "[a-z0-9]{40}",$/.test(lines[1]), "line 2 holds the token member");
    assert.equal(lines[2], `  "email": "${email}"`);
    assert.equal(lines[3], "}");
    const token = savedToken();
    assertNotLeaked(token, {
      "the devserver's output": devserver.output(),
      "the program's output": program.output(),
      "the web app's address": await program.session.url(),
    });
  });
});

describe("a restart with the saved session", () => {
  test("goes straight to the web app", async () => {
    assert.ok(existsSync(sessionFile()), "a session is saved by the sign-in above");
    const program = await WatchedProgram.launch();
    try {
      await program.waitForPage(webAppPrefix);
      assert.equal(await webAppText(program), "Signed in as ada.lovelace@example.com");
    } finally {
      await program.close();
    }
  });

  test("never shows the home panel: Starting, then Opening your sprint, then the web app", async () => {
    // Hold the service still, so the page waits at its update check while we watch it.
    devserver.pause();
    let program;
    try {
      program = await WatchedProgram.launch();
      await program.waitForPage(packagedOrigin);
      // The observer goes in with a synchronous script, so it is certainly in place before
      // the service answers; it records every panel and status change from then on.
      await program.session.execute(`
        const seen = (window.panelsSeen = []);
        const note = () => {
          const shown = [...document.querySelectorAll("[data-panel]")]
            .filter((panel) => !panel.classList.contains("is-hidden"))
            .map((panel) => panel.dataset.panel)
            .join("+");
          const status = shown === "boot"
            ? document.getElementById("boot-status").textContent
            : document.getElementById("enter-status").textContent;
          const last = seen[seen.length - 1];
          if (!last || last.shown !== shown || last.status !== status) seen.push({ shown, status });
          if (shown !== "boot") window.leftBoot?.();
        };
        new MutationObserver(note).observe(document.getElementById("app"), {
          subtree: true, attributes: true, childList: true, characterData: true,
        });
        note();`);
      // This one hands the record back as soon as the page has left the boot panel, which
      // is before it hands the window to the web app.
      const watching = program.session.executeAsync(`
        const done = arguments[0];
        if (!window.panelsSeen) return done({ lost: true });
        const finish = () => done({ seen: window.panelsSeen });
        if (window.panelsSeen.some((entry) => entry.shown !== "boot")) return finish();
        window.leftBoot = finish;`);
      await sleep(500);
      devserver.resume();
      const watched = await watching;
      assert.equal(watched.lost, undefined, "the observer was installed on the sign-in page");
      assert.deepEqual(watched.seen, [
        { shown: "boot", status: "Starting…" },
        { shown: "enter", status: "Opening your sprint…" },
      ]);
      assert.equal(await webAppText(program), "Signed in as ada.lovelace@example.com");
    } finally {
      devserver.resume();
      await program?.close();
    }
  });
});

describe("an expired session", () => {
  test("returns to the e-mail form with the expiry message, and the session file is gone", async () => {
    assert.ok(existsSync(sessionFile()));
    await devserver.expireTokens();
    const program = await WatchedProgram.launch();
    try {
      await program.waitForPage(packagedOrigin);
      const state = await waitForPanel(program, "home");
      assert.equal(state.emailError, "Session expired. Sign in again.");
      assert.notEqual(state.focused, "email-input", "the e-mail field is not focused after expiry");
      assert.equal(existsSync(sessionFile()), false);
      assert.equal(await program.session.url(), `${packagedOrigin}/index.html`);
    } finally {
      await program.close();
    }
  });
});

describe("a saved session that cannot be read", () => {
  after(() => {
    // The describes after this one start with no saved session.
    rmSync(sessionFile(), { force: true });
  });

  test("is left as it is, the e-mail form says so, and signing in again replaces it", async () => {
    assert.equal(existsSync(sessionFile()), false);
    const damaged = '{\n  "token": "cut off here';
    mkdirSync(path.dirname(sessionFile()), { recursive: true, mode: 0o700 });
    writeFileSync(sessionFile(), damaged, { mode: 0o600 });
    const program = await WatchedProgram.launch();
    try {
      await program.waitForPage(packagedOrigin);
      const state = await waitForPanel(program, "home");
      assert.equal(state.emailError, "The saved session could not be read. Sign in again.");
      assert.equal(state.focused, "email-input");
      assert.equal(readFileSync(sessionFile(), "utf8"), damaged, "the file is left as it was");

      const code = await requestCode(program, devserver, "lin@example.com");
      await enterCode(program, code);
      assert.equal(await webAppText(program), "Signed in as lin@example.com");
      assert.equal(readSessionFile().email, "lin@example.com");
    } finally {
      await program.close();
    }
  });
});

describe("sign-out after the web app could not be opened", () => {
  let program;
  after(async () => {
    await program?.close();
    // The describes after this one expect a running service.
    if (devserver.exited) devserver = await DevServer.start();
  });

  test("with the service down, a saved session ends at Couldn’t open Quorvel", async () => {
    // A fresh sign-in, so that a valid session is saved.
    program = await WatchedProgram.launch();
    await program.waitForPage(packagedOrigin);
    await waitForPanel(program, "home");
    const code = await requestCode(program, devserver, "grace@example.com");
    await enterCode(program, code);
    await webAppText(program);
    await program.close();
    program = undefined;
    assert.ok(existsSync(sessionFile()));

    await devserver.stop();
    await portRefuses();
    program = await WatchedProgram.launch();
    await program.waitForPage(packagedOrigin);
    const state = await waitForState(program, (s) => s.retryShown, "the open failure");
    assert.deepEqual(state.panels, ["enter"]);
    assert.equal(state.enterStatus, "Couldn’t open Quorvel");
    assert.equal(state.enterError, `error sending request for url (${apiUrl}/session/webview)`);
    assert.equal(state.signoutShown, true);
    assert.ok(existsSync(sessionFile()), "a failure other than expiry keeps the session");
  });

  test("Try again with the service still down runs the opening again and fails the same way", async () => {
    // Record the button's class changes: a real retry hides it first and shows it at the end.
    await program.session.execute(`
      const retry = document.getElementById("enter-retry");
      window.retryChanges = [];
      new MutationObserver(() => window.retryChanges.push(retry.classList.contains("is-hidden")))
        .observe(retry, { attributes: true, attributeFilter: ["class"] });`);
    await click(program, "#enter-retry");
    await waitUntil(
      async () => {
        const changes = await program.session.execute("return window.retryChanges");
        return changes.includes(true) && changes.at(-1) === false;
      },
      { what: "the retry to hide and show the buttons again" },
    );
    const state = await pageState(program);
    assert.deepEqual(state.panels, ["enter"]);
    assert.equal(state.enterStatus, "Couldn’t open Quorvel");
    assert.equal(state.enterError, `error sending request for url (${apiUrl}/session/webview)`);
    assert.equal(state.signoutShown, true);
  });

  test("Sign out clears the session and shows the e-mail form, focused", async () => {
    await click(program, "#enter-signout");
    const state = await waitForPanel(program, "home");
    assert.equal(state.focused, "email-input");
    assert.equal(state.emailError, null);
    assert.equal(existsSync(sessionFile()), false);
  });

  test("a dead service on e-mail submit shows the client's error text whole", async () => {
    await program.session.execute(`document.getElementById("email-input").value = ""`);
    await typeInto(program, "#email-input", "grace@example.com");
    await click(program, "#email-submit");
    const state = await waitForState(program, (s) => s.emailError !== null, "the e-mail error");
    assert.deepEqual(state.panels, ["home"]);
    assert.equal(state.emailError, `error sending request for url (${apiUrl}/auth/login)`);
    assert.deepEqual(state.emailSubmit, ["Continue", false]);
  });
});

describe("a mandatory update", () => {
  let opened;
  before(async () => {
    // What the program hands to the default handler is written down by a recorder.
    opened = installRecordingHandler(["http", "https"]);
    await devserver.stop();
    devserver = await DevServer.start({ update: "mandatory" });
  });

  test("stops the start at Update required and hands the download page to the browser", async () => {
    const program = await WatchedProgram.launch();
    try {
      await program.waitForPage(packagedOrigin);
      const state = await waitForState(
        program,
        (s) => s.bootStatus !== "Starting…",
        "the boot status to change",
      );
      assert.equal(state.bootStatus, "Update required · 9.9.9");
      assert.deepEqual(state.panels, ["boot"]);
      const addresses = await waitUntil(() => opened().length > 0 && opened(), {
        what: "the default handler to be started",
      });
      assert.deepEqual(addresses, [`${devOrigin}/download`]);
      // The start has ended: nothing moves on from the boot panel.
      await sleep(500);
      const later = await pageState(program);
      assert.deepEqual(later.panels, ["boot"]);
      assert.equal(later.bootStatus, "Update required · 9.9.9");
      assert.equal(await program.session.url(), `${packagedOrigin}/index.html`);
    } finally {
      await program.close();
    }
  });

  test("an optional update changes nothing: the e-mail form appears", async () => {
    await devserver.setUpdate("optional");
    const before = opened();
    const program = await WatchedProgram.launch();
    try {
      await program.waitForPage(packagedOrigin);
      const state = await waitForPanel(program, "home");
      assert.equal(state.bootStatus, "Starting…");
      assert.deepEqual(opened(), before, "no address was opened");
    } finally {
      await program.close();
    }
  });
});
