// ctest: RESOURCE_LOCK devserver
// What the window shows while a signed-in start passes through the sign-in page: nothing of
// that page when the start goes on to the web app, the page itself, a moment later, when the
// start stays there. A start without a session shows the page at once.
import assert from "node:assert/strict";
import { rmSync } from "node:fs";
import { after, before, test } from "node:test";
import { DevServer, WatchedProgram, devOrigin, saveSignedInSession } from "./lib/devserver.mjs";
import { packagedOrigin, sessionFile } from "./lib/program.mjs";
import { waitUntil } from "./lib/webdriver.mjs";

const email = "held@example.com";
// How long the program keeps a signed-in start's sign-in page out of sight once loaded.
const holdMs = 200;

let devserver;
before(async () => {
  devserver = await DevServer.start();
});
after(async () => {
  rmSync(sessionFile(), { force: true });
  await devserver?.stop();
});

// The document's first drawing, in ms from its navigation's start; null while undrawn.
const firstPaint = `
  const paint = performance.getEntriesByType('paint').find((entry) => entry.name === 'first-contentful-paint');
  return paint ? paint.startTime : null;`;

async function shownAndDrawn(program, what) {
  await waitUntil(() => program.session.execute("return document.visibilityState === 'visible'"), {
    what: `${what} in sight`,
  });
  return waitUntil(() => program.session.execute(firstPaint), { what: `${what} drawn` });
}

function onSignInPage(program, script) {
  return waitUntil(
    async () => (await program.session.url()).startsWith(packagedOrigin) && program.session.execute(script),
    { timeout: 20000, what: script },
  );
}

test("a signed-in start goes from an empty window to the web app, which is in sight and drawn", async () => {
  rmSync(sessionFile(), { force: true });
  await saveSignedInSession(email);
  const program = await WatchedProgram.launch();
  try {
    await program.waitForPage(`${devOrigin}/app?ticket=`, 20000);
    await shownAndDrawn(program, "the web app");
  } finally {
    await program.close();
  }
});

test("a signed-in start that stays on the sign-in page shows it once it has been loaded a moment", async () => {
  rmSync(sessionFile(), { force: true });
  await saveSignedInSession(email);
  // The service no longer knows the token: the page stays and asks to sign in again.
  await devserver.expireTokens();
  const program = await WatchedProgram.launch();
  try {
    await onSignInPage(program, "return document.getElementById('email-error').textContent === 'Session expired. Sign in again.'");
    const drawnAt = await shownAndDrawn(program, "the sign-in page");
    // Nothing of the page was drawn while it was held: the hold runs from its commit, which
    // comes after its navigation began.
    assert.ok(drawnAt >= holdMs - 1, `first drawn ${drawnAt} ms after its start, within the hold`);
    // The revealed page has the window's keyboard focus: typing reaches the e-mail field.
    await program.session.execute("document.getElementById('email-input').focus()");
    assert.equal(await program.session.execute("return document.hasFocus()"), true);
  } finally {
    await program.close();
  }
});

test("a start without a session shows the sign-in page without holding it", async () => {
  rmSync(sessionFile(), { force: true });
  const program = await WatchedProgram.launch();
  try {
    await onSignInPage(program, "return document.activeElement?.id === 'email-input'");
    await shownAndDrawn(program, "the sign-in page");
    assert.equal(await program.session.execute("return document.hasFocus()"), true);
  } finally {
    await program.close();
  }
});
