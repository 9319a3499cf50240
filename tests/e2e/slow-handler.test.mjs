// ctest: RESOURCE_LOCK processor
// A default handler that takes its time to answer, as a browser does when the desktop starts
// it through D-Bus activation or a portal: the window keeps drawing and answering meanwhile,
// and the command settles once the handler has answered.
import assert from "node:assert/strict";
import { after, before, test } from "node:test";
import { startSlowApplication } from "./lib/desktop.mjs";
import { Program } from "./lib/program.mjs";
import { installDefaultHandler } from "./lib/recording_handler.mjs";

const appId = "app.quorvel.SlowHandler";
const delayMs = 3000;

// Invokes the command while the page counts its animation frames; reports how long the
// command took, its outcome and the longest pause between two frames meanwhile.
const measure = `
  const [command, args, done] = arguments;
  const frames = [];
  let counting = true;
  const tick = () => { frames.push(performance.now()); if (counting) requestAnimationFrame(tick); };
  requestAnimationFrame(tick);
  const pauses = (from, to) => {
    const during = frames.filter((t) => t >= from && t <= to);
    let longest = 0;
    for (let i = 1; i < during.length; i++) longest = Math.max(longest, during[i] - during[i - 1]);
    return { frames: during.length, longestPause: longest };
  };
  // First the same time with nothing going on, for how steadily this machine draws at all.
  const quietFrom = performance.now() + 300;
  setTimeout(async () => {
    const quiet = pauses(quietFrom, performance.now());
    const began = performance.now();
    let outcome;
    try {
      outcome = { ok: true, value: (await window.quorvelShell.invoke(command, args)) ?? null };
    } catch (error) {
      outcome = { ok: false, error: String(error) };
    }
    const settled = performance.now();
    counting = false;
    done({ outcome, tookMs: settled - began, ...pauses(began, settled), quiet });
  }, 300 + ${delayMs});`;

let handler;
let program;
before(async () => {
  // On a display without a GPU (Xvfb) WebKit's default renderer never gets its frames
  // acknowledged, so a page gets no animation frames at all; without compositing every frame
  // still waits for the window's own main loop to take it, which is what is measured here.
  process.env.WEBKIT_DISABLE_COMPOSITING_MODE = "1";
  // The slow application as the desktop's https handler.
  installDefaultHandler(appId, ["Name=Slow handler", "Exec=/bin/false %u", "DBusActivatable=true"], ["https"]);
  handler = await startSlowApplication(appId, delayMs);
  program = await Program.start();
  await program.session.request("POST", "/timeouts", { script: 60000 });
});
after(async () => {
  await program?.close();
  await handler?.stop();
});

const cases = [
  ["open_external", "https://downloads.example/quorvel?v=0.2.0"],
  ["plugin:opener|open_url", "https://example.org/slow"],
];
for (const [command, url] of cases) {
  test(`${command}: frames keep flowing while the handler takes ${delayMs} ms`, { timeout: 60000 }, async () => {
    const result = await program.session.executeAsync(measure, [command, { url }]);
    console.log(`${command}: ${JSON.stringify(result)}`);
    assert.deepEqual(result.outcome, { ok: true, value: null });
    assert.ok(result.tookMs >= delayMs - 100, `settled after ${result.tookMs} ms, before the handler answered`);
    assert.ok(handler.lines.includes(`open ${url}`), handler.lines.join("\n"));
    // No pause over 100 ms, or, on a machine so busy that it pauses longer with nothing going
    // on, none over twice its own quiet pause; a window that waits for the launch stands still
    // for the whole 3 s. At least one frame in every such pause, so a page that drew nothing
    // cannot pass.
    const allowed = Math.max(100, 2 * result.quiet.longestPause);
    assert.ok(result.longestPause <= allowed, `the page stood still for ${result.longestPause} ms`);
    assert.ok(result.frames >= Math.floor(result.tookMs / allowed), `only ${result.frames} frames in ${result.tookMs} ms`);
  });
}
