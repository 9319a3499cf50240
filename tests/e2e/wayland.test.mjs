// ctest: RESOURCE_LOCK devserver
// e2e: display wayland
// The program as a native Wayland client (GDK_BACKEND=wayland, no X display to fall back on)
// under weston's headless compositor: the sign-in page shows, a command goes through the
// bridge and back, and a second start hands its link to the running program.
import assert from "node:assert/strict";
import { execFile } from "node:child_process";
import { readFileSync } from "node:fs";
import { promisify } from "node:util";
import { after, before, test } from "node:test";
import { DevServer, devOrigin } from "./lib/devserver.mjs";
import { instances, startAgain } from "./lib/desktop.mjs";
import { Program, childrenOf, processStatus, webProcessesOf } from "./lib/program.mjs";
import { waitUntil } from "./lib/webdriver.mjs";

const run = promisify(execFile);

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

// What weston's scene graph says about the program's window: its title and app id, and the
// size of its opaque part (the content and GTK's own title bar, without the shadow).
async function compositorView(pid) {
  const { stdout } = await run("weston-debug", ["scene-graph"], { timeout: 10000 });
  const view = stdout.match(
    new RegExp(`role xdg_toplevel, PID ${pid}, [^,]*, (top-level window .*), 0x[0-9a-f]+\\):\\n(?:.*\\n)*?\\s*\\[opaque: \\((\\d+), (\\d+)\\) -> \\((\\d+), (\\d+)\\)\\]`),
  );
  if (!view) return null;
  const [, label, x1, y1, x2, y2] = view;
  return { label, width: x2 - x1, height: y2 - y1 };
}

test("the sign-in page shows its e-mail form", async () => {
  const [pid] = childrenOf(program.driver.child.pid);
  const environment = readFileSync(`/proc/${pid}/environ`, "utf8").split("\0");
  assert.ok(!environment.some((entry) => entry.startsWith("DISPLAY=")), "no X display to fall back on");
  await waitUntil(async () => JSON.stringify(await shownPanels()) === '["home"]', {
    timeout: 15000,
    what: "the e-mail form",
  });
  // The entrance animation runs on the web view's frame clock, which the compositor drives.
  await waitUntil(
    () => program.session.execute('return document.getAnimations().every((a) => a.playState === "finished")'),
    { timeout: 15000, what: "the entrance animation to finish" },
  );
  const form = await program.session.execute(`
    const input = document.getElementById("email-input");
    const box = input.getBoundingClientRect();
    return [document.title, box.width > 0 && box.height > 0, getComputedStyle(input).visibility,
            window.innerWidth, window.innerHeight];`);
  assert.deepEqual(form, ["Quorvel", true, "visible", 1280, 840]);
  await program.screenshot("wayland-signin");
  // The web engine's sandbox works on Wayland too (the web process gets the compositor's
  // socket and no X display).
  const web = webProcessesOf(pid);
  assert.equal(web.length, 1);
  assert.equal(processStatus(web[0]).Seccomp, "2");

  // The compositor holds a top-level window of this process, named for its desktop entry, as
  // wide as the content (GTK draws the title bar itself on weston, so it is taller).
  const view = await waitUntil(() => compositorView(pid), { timeout: 15000, what: "the window in weston" });
  assert.equal(view.label, "top-level window 'Quorvel' of app.quorvel.desktop");
  assert.equal(view.width, 1280);
  assert.ok(view.height > 840, `opaque height ${view.height}`);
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
    kind: "string",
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
