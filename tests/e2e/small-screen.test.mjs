// e2e: screen 1920x1080
// e2e: scale 2
// The program on a screen too small for its window: GDK_SCALE=2 on a 1920 x 1080 X screen
// leaves 960 x 540 application pixels, less than the configured 1280 x 840 and lower than the
// 900 x 600 minimum. The window opens at what the screen shows, whole and inside it.
import assert from "node:assert/strict";
import { execFile } from "node:child_process";
import { promisify } from "node:util";
import { after, before, test } from "node:test";
import { pngSize, shootWindow } from "./lib/desktop.mjs";
import { Program, childrenOf } from "./lib/program.mjs";
import { waitUntil } from "./lib/webdriver.mjs";

const run = promisify(execFile);

let program;
let pid;
before(
  async () => {
    program = await Program.start();
    [pid] = childrenOf(program.driver.child.pid);
    assert.ok(pid, "the program runs under the driver");
  },
  { timeout: 120000 },
);
after(async () => {
  await program?.close();
});

test("the window fills the 1920 x 1080 screen and no more", async () => {
  const view = await program.session.execute(
    "return [window.innerWidth, window.innerHeight, window.devicePixelRatio]",
  );
  assert.deepEqual(view, [960, 540, 2]);

  // What the X server holds, in device pixels: the whole screen, from its top left corner.
  const { stdout } = await run(process.env.QUORVEL_E2E_X11_TOOL, ["geometry", String(pid)]);
  assert.deepEqual(stdout.trim().split("\n"), ["1920x1080+0+0"]);

  // Read back from the screen itself, which only holds what lies inside it, once the
  // sign-in form is drawn.
  await waitUntil(
    () => program.session.execute("return document.querySelector('#email-input')?.offsetParent != null"),
    { timeout: 20000, what: "the sign-in form" },
  );
  await program.settle();
  assert.deepEqual(pngSize(await program.screenshot("small-screen-page")), [1920, 1080]);
  assert.deepEqual(pngSize(await shootWindow(pid, "small-screen-window")), [1920, 1080]);
});
