// ctest: RESOURCE_LOCK devserver
// e2e: display wayland
// The program as a native Wayland client (GDK_BACKEND=wayland, no X display to fall back on)
// under weston's headless compositor: the sign-in page shows, a command goes through the
// bridge and back, and a second start hands its link to the running program.
import assert from "node:assert/strict";
import { after, before, test } from "node:test";
import { DevServer, devOrigin } from "./lib/devserver.mjs";
import { instances, startAgain } from "./lib/desktop.mjs";
import { Program, childrenOf } from "./lib/program.mjs";
import { waitUntil } from "./lib/webdriver.mjs";

let devserver;
let program;
before(
  async () => {
    devserver = await DevServer.start();
    program = await Program.start();
  },
  { timeout: 300000 },
);
after(async () => {
  await program?.close();
  for (const pid of instances()) process.kill(pid, "SIGKILL");
  await devserver?.stop();
});

// The page's panels that are not hidden.
function shownPanels() {
  return program.session.execute(`
    return [...document.querySelectorAll("[data-panel]")]
      .filter((panel) => !panel.classList.contains("is-hidden"))
      .map((panel) => panel.dataset.panel);`);
}

test("the sign-in page shows its e-mail form", async () => {
  const [pid] = childrenOf(program.driver.child.pid);
  const environment = (await import("node:fs")).readFileSync(`/proc/${pid}/environ`, "utf8");
  assert.ok(!environment.split("\0").some((entry) => entry.startsWith("DISPLAY=")), "no X display");
  await waitUntil(async () => JSON.stringify(await shownPanels()) === '["home"]', {
    timeout: 15000,
    what: "the e-mail form",
  });
  const form = await program.session.execute(`
    const input = document.getElementById("email-input");
    const box = input.getBoundingClientRect();
    return [document.title, box.width > 0 && box.height > 0, window.innerWidth, window.innerHeight];`);
  assert.deepEqual(form, ["Quorvel", true, 1280, 840]);
  await program.screenshot("wayland-signin");
});

test("a command round-trips through the bridge", async () => {
  const config = await program.invoke("get_config", {});
  assert.deepEqual(config, {
    ok: true,
    value: { appUrl: devOrigin, apiUrl: `${devOrigin}/api/desktop/v1`, version: "0.1.0", platform: config.value?.platform },
  });
  assert.match(config.value.platform, /^linux-/);
  assert.deepEqual(await program.invoke("no_such_command", {}), {
    ok: false,
    error: "Command no_such_command not found",
  });
});

test("a second start hands its link over and ends with status 0", { timeout: 60000 }, async () => {
  const second = await startAgain(["quorvel://open/sprints/7"]);
  assert.deepEqual([second.code, second.signal], [0, null], second.stderr);
  await waitUntil(async () => (await program.session.url()) === `${devOrigin}/sprints/7`, {
    timeout: 15000,
    what: "the window to show the place",
  });
  assert.equal(instances().length, 1);
});
