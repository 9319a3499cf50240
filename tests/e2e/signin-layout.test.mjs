// ctest: RESOURCE_LOCK devserver
// The sign-in page's layout as the real web view draws it, at the window's opening size and
// at its minimum size, with screenshots of each panel kept as test artefacts.
import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import { DevServer, WatchedProgram, portRefuses } from "./lib/devserver.mjs";
import { packagedOrigin } from "./lib/program.mjs";
import { waitUntil } from "./lib/webdriver.mjs";

// [inner width, inner height, .brand font size, .brand--sm font size]: the headings follow
// 7 % and 5 % of the width between 40–52 px and 28–36 px, so both sizes sit at the top bound.
const sizes = [
  [1280, 840, 52, 36],
  [900, 600, 52, 36],
];
const column = 440;

let devserver;
let program;
before(async () => {
  devserver = await DevServer.start();
  program = await WatchedProgram.launch();
  await program.waitForPage(packagedOrigin);
});
after(async () => {
  await program?.close();
  await devserver?.stop();
});

async function visiblePanel() {
  return program.session.execute(
    `return [...document.querySelectorAll("[data-panel]:not(.is-hidden)")].map((p) => p.dataset.panel).join("+")`,
  );
}

async function waitForPanel(name, extra = "true") {
  await waitUntil(
    async () => (await visiblePanel()) === name && (await program.session.execute(`return ${extra}`)),
    { timeout: 15000, what: `the ${name} panel` },
  );
}

// Boxes and computed sizes of the visible panel.
function measure() {
  return program.session.execute(`
    const panel = document.querySelector("[data-panel]:not(.is-hidden)");
    const box = (el) => {
      const r = el.getBoundingClientRect();
      return { left: r.left, right: r.right, top: r.top, bottom: r.bottom, width: r.width, height: r.height };
    };
    const first = (selector) => panel.querySelector(selector);
    return {
      viewport: [innerWidth, innerHeight],
      panel: box(panel),
      marks: [...panel.querySelectorAll(".mark")].map((m) => ({
        box: box(m), attribute: m.getAttribute("width"),
      })),
      brands: [...panel.querySelectorAll(".brand")].map((b) => ({
        small: b.classList.contains("brand--sm"), size: getComputedStyle(b).fontSize,
      })),
      hero: first(".home__hero") && box(first(".home__hero")),
      card: first(".card") && box(first(".card")),
      status: first(".status") && getComputedStyle(first(".status")).textAlign,
      retry: first("#enter-retry") && box(first("#enter-retry")),
      signout: first("#enter-signout") && box(first("#enter-signout")),
    };`);
}

const near = (actual, expected, what) =>
  assert.ok(Math.abs(actual - expected) <= 0.5, `${what}: ${actual}, expected ${expected}`);

// The checks that hold for every panel at every size.
function checkColumn(m, brand, brandSmall) {
  const [width] = m.viewport;
  near(m.panel.width, column, "column width");
  near(m.panel.left, (width - column) / 2, "column left edge (centred)");
  assert.ok(m.marks.length > 0 || m.brands.length > 0, "the panel has drawn content");
  for (const mark of m.marks) {
    near(mark.box.width, 64, `mark width (size attribute ${mark.attribute})`);
    near(mark.box.height, 64, `mark height (size attribute ${mark.attribute})`);
  }
  for (const heading of m.brands) {
    assert.equal(heading.size, `${heading.small ? brandSmall : brand}px`);
  }
}

// Per panel: how to get there, and what only that panel must show.
const panels = [
  {
    name: "home",
    reach: () => waitForPanel("home"),
    check(m) {
      assert.equal(m.marks.length, 0);
      assert.deepEqual(m.brands.map((b) => b.small), [false]);
      near(m.card.top - m.hero.bottom, 28, "gap between header and card");
    },
  },
  {
    name: "code",
    async reach() {
      const element = await program.session.findElement("#email-input");
      await program.session.request("POST", `/element/${element}/value`, { text: "layout@example.com" });
      await program.session.clickElement(await program.session.findElement("#email-submit"));
      await waitForPanel("code");
    },
    check(m) {
      assert.deepEqual(m.marks.map((mark) => mark.attribute), ["56"]);
      assert.deepEqual(m.brands.map((b) => b.small), [true]);
      near(m.card.top - m.hero.bottom, 28, "gap between header and card");
    },
  },
  {
    name: "enter",
    async reach() {
      // A saved session with the service gone ends on the enter panel's failure state.
      await devserver.stop();
      await portRefuses();
      const saved = await program.invoke("save_session", { token: "layout-only", email: "layout@example.com" });
      assert.equal(saved.ok, true);
      await program.session.execute("location.reload()");
      await waitForPanel("enter", `!document.getElementById("enter-retry").classList.contains("is-hidden")`);
    },
    check(m) {
      assert.deepEqual(m.marks.map((mark) => mark.attribute), ["64"]);
      assert.deepEqual(m.brands.map((b) => b.small), [false]);
      near(m.marks[0].box.left, m.panel.left, "mark at the column's left edge");
      assert.equal(m.status, "center");
      // "Try again" and "Sign out" stand side by side on one line.
      assert.ok(m.signout.left >= m.retry.right, "Sign out follows Try again on the right");
      assert.ok(m.signout.top < m.retry.bottom && m.retry.top < m.signout.bottom, "on the same line");
    },
  },
];

describe("the sign-in panels in the real web view", () => {
  for (const panel of panels) {
    test(`${panel.name} panel`, async (t) => {
      await program.resize(1280, 840);
      await panel.reach();
      for (const [width, height, brand, brandSmall] of sizes) {
        await program.resize(width, height);
        await program.settle();
        const file = await program.screenshot(`signin-${panel.name}-${width}x${height}`);
        t.diagnostic(`screenshot: ${file}`);
        const m = await measure();
        assert.deepEqual(m.viewport, [width, height]);
        checkColumn(m, brand, brandSmall);
        panel.check(m);
      }
    });
  }
});
