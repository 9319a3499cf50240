// e2e: screen 3840x2400
// e2e: scale 2
// The program on a high-density screen (GDK_SCALE=2 on a 3840 x 2400 X screen): the window
// keeps its size in logical pixels, twice that in device pixels and centred, and the tray
// icon that a panel loads carries twice the pixels of the 32 px icon.
import assert from "node:assert/strict";
import { execFile } from "node:child_process";
import path from "node:path";
import { promisify } from "node:util";
import { after, before, test } from "node:test";
import { busNameOf, gdbus, itemPath, pngSize } from "./lib/desktop.mjs";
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

test("the window is 1280 x 840 logical pixels, 2560 x 1680 device pixels, centred", async () => {
  const view = await program.session.execute(
    "return [window.innerWidth, window.innerHeight, window.devicePixelRatio]",
  );
  assert.deepEqual(view, [1280, 840, 2]);
  const rect = await program.session.windowRect();
  assert.deepEqual([rect.width, rect.height], [1280, 840]);

  // What the X server holds: device pixels, in the middle of the 3840 x 2400 screen.
  const { stdout } = await run(process.env.QUORVEL_E2E_X11_TOOL, ["geometry", String(pid)]);
  assert.deepEqual(stdout.trim().split("\n"), ["2560x1680+640+360"]);

  // The page is drawn at the screen's density, not scaled up from 1280 x 840.
  assert.deepEqual(pngSize(await program.screenshot("hidpi-signin")), [2560, 1680]);
});

test("the tray icon a panel loads is 64 x 64 pixels", async () => {
  const item = await waitUntil(() => busNameOf(pid), { timeout: 20000, what: "the tray item" });
  const property = async (name) => {
    const answer = await gdbus(
      "--dest", item, "--object-path", itemPath,
      "--method", "org.freedesktop.DBus.Properties.Get", "org.kde.StatusNotifierItem", name,
    );
    return answer.match(/^\(<'(.*)'>,\)$/)?.[1];
  };
  // A panel finds the image as <IconThemePath>/<IconName>.png.
  const file = path.join(await property("IconThemePath"), `${await property("IconName")}.png`);
  assert.deepEqual(pngSize(file), [64, 64]);
});
