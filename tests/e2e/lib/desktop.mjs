// The program among other processes of a desktop: starts as the desktop makes them, the
// program's processes and windows, its tray item over D-Bus, a stand-in web app at APP_URL
// and stand-ins for the desktop's tray hosts.
import assert from "node:assert/strict";
import { execFile, spawn } from "node:child_process";
import { mkdirSync, readFileSync, readdirSync, readlinkSync, realpathSync } from "node:fs";
import http from "node:http";
import path from "node:path";
import { after, before } from "node:test";
import { promisify } from "node:util";
import { loopbackClientOf } from "./process_state.mjs";
import { artifacts, binary } from "./program.mjs";
import { waitUntil } from "./webdriver.mjs";

const run = promisify(execFile);
export const instanceDir = path.join(process.env.XDG_RUNTIME_DIR, "app.quorvel.desktop");
export const socketPath = path.join(instanceDir, "instance.sock");
export const itemPath = "/org/ayatana/NotificationItem/app_quorvel_desktop";

// Stands in for the web app at APP_URL: answers every path with a page, notes each path.
export class WebApp {
  constructor() {
    this.paths = [];
    // While set, requests to the desktop API are taken and left unanswered, as a service
    // that has stopped responding does; release() answers them. Each is noted with the
    // instance of this test that made it (undefined for programs of other test files).
    this.holdApi = false;
    this.held = [];
    this.server = http.createServer((request, response) => {
      if (!request.url.startsWith("/favicon")) this.paths.push(request.url);
      if (this.holdApi && request.url.startsWith("/api/")) {
        const from = loopbackClientOf(request.socket.remotePort, instances());
        this.held.push({ url: request.url, response, from });
        return;
      }
      response.writeHead(200, { "content-type": "text/html" });
      response.end("<!doctype html><title>Quorvel web app</title><p>signed in</p>");
    });
  }
  // The port of APP_URL is fixed when the program is built; another program may hold it
  // for a while (CTest keeps our own tests apart with the devserver lock).
  async listen(port) {
    await waitUntil(
      () =>
        new Promise((resolve) => {
          this.server.once("error", () => resolve(false));
          this.server.listen(port, "127.0.0.1", () => resolve(true));
        }),
      { timeout: 240000, interval: 500, what: `port ${port} to be free` },
    );
  }
  heldFrom(pid) {
    return this.held.filter(({ from }) => from === pid).map(({ url }) => url);
  }
  release() {
    this.holdApi = false;
    for (const { response } of this.held.splice(0)) response.destroy();
  }
  close() {
    this.release();
    return new Promise((resolve) => this.server.close(resolve));
  }
  async waitFor(pathname) {
    await waitUntil(() => this.paths.includes(pathname), {
      timeout: 15000,
      what: `a request for ${pathname} (seen: ${this.paths.join(", ")})`,
    });
  }
}

// The stand-in web app, listening on the port of the build's APP_URL. Hooks that wait for
// it need a long time-out: another test file may hold the port for a while.
export async function serveWebApp() {
  const webApp = new WebApp();
  await webApp.listen(Number(new URL(process.env.QUORVEL_E2E_APP_URL).port));
  return webApp;
}

// For a whole test file: the stand-in web app while the file runs, and no instance of the
// program left running after it. The web app is in the returned holder once the hooks ran.
export function serveWebAppForFile() {
  const served = {};
  before(
    async () => {
      served.webApp = await serveWebApp();
    },
    { timeout: 300000 },
  );
  after(async () => {
    for (const pid of instances()) process.kill(pid, "SIGKILL");
    await served.webApp?.close();
  });
  return served;
}

// One more start of the program, as the desktop makes it for a clicked link.
export function startAgain(args) {
  const child = spawn(binary, args, { stdio: ["ignore", "ignore", "pipe"], env: process.env });
  let stderr = "";
  child.stderr.on("data", (chunk) => (stderr += chunk));
  return new Promise((resolve) =>
    child.on("exit", (code, signal) => resolve({ code, signal, stderr })),
  );
}

// A start of the program that this test owns as a child, to see its exit status.
export function startOwn(args = []) {
  const child = spawn(binary, args, { stdio: ["ignore", "ignore", "pipe"], env: process.env });
  child.stderrText = "";
  child.stderr.on("data", (chunk) => (child.stderrText += chunk));
  child.exited = new Promise((resolve) =>
    child.on("exit", (code, signal) => resolve({ code, signal })),
  );
  return child;
}

// The processes of this program that belong to this test's runtime directory.
export function instances() {
  const program = realpathSync(binary);
  const found = [];
  for (const entry of readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      if (readlinkSync(`/proc/${entry}/exe`) !== program) continue;
      const environment = readFileSync(`/proc/${entry}/environ`, "utf8").split("\0");
      if (environment.includes(`XDG_RUNTIME_DIR=${process.env.XDG_RUNTIME_DIR}`))
        found.push(Number(entry));
    } catch {
      // The process ended while we looked.
    }
  }
  return found;
}

export async function gdbus(...args) {
  const { stdout } = await run("gdbus", ["call", "--session", ...args]);
  return stdout.trim();
}

// The D-Bus connection of the process pid, found by asking the bus who owns each name.
export async function busNameOf(pid) {
  const names = await gdbus(
    "--dest", "org.freedesktop.DBus", "--object-path", "/org/freedesktop/DBus",
    "--method", "org.freedesktop.DBus.ListNames",
  );
  for (const name of names.match(/':[0-9.]+'/g) ?? []) {
    const unique = name.slice(1, -1);
    const owner = await gdbus(
      "--dest", "org.freedesktop.DBus", "--object-path", "/org/freedesktop/DBus",
      "--method", "org.freedesktop.DBus.GetConnectionUnixProcessID", unique,
    ).catch(() => "");
    if (owner === `(uint32 ${pid},)`) return unique;
  }
  return null;
}

// Waits until pid shows its tray item, then returns the menu's item ids by label.
export async function trayMenu(pid) {
  return waitUntil(
    async () => {
      const name = await busNameOf(pid);
      if (!name) return false;
      const title = await gdbus(
        "--dest", name, "--object-path", itemPath,
        "--method", "org.freedesktop.DBus.Properties.Get", "org.kde.StatusNotifierItem", "Title",
      );
      assert.equal(title, "(<'Quorvel'>,)");
      const layout = await gdbus(
        "--dest", name, "--object-path", `${itemPath}/Menu`,
        "--method", "com.canonical.dbusmenu.GetLayout", "--", "0", "-1", "[]",
      );
      const items = {};
      for (const [, id, label] of layout.matchAll(/<\((\d+), \{'label': <'([^']*)'>/g))
        items[label] = Number(id);
      return { name, items };
    },
    { timeout: 20000, what: `the tray item of process ${pid}` },
  );
}

// What a panel sends when the user picks a menu item. "Quit" may end the program before
// its answer to the call leaves, which a panel does not wait for either.
export async function chooseMenuItem(menu, label) {
  try {
    await gdbus(
      "--dest", menu.name, "--object-path", `${itemPath}/Menu`,
      "--method", "com.canonical.dbusmenu.Event", String(menu.items[label]), "clicked", "<0>", "0",
    );
  } catch (error) {
    if (!String(error.stderr).includes("org.freedesktop.DBus.Error.NoReply")) throw error;
  }
}

function tool(name) {
  const file = process.env[name];
  assert.ok(file, `${name} is not set`);
  return file;
}

// Counts or closes the program's windows as a window manager would (see x11_window_tool).
export async function windows(action, pid) {
  const { stdout } = await run(tool("QUORVEL_E2E_X11_TOOL"), [action, String(pid)]);
  return Number(stdout.trim());
}

// Real input into the program's window, as a user's mouse and keyboard give it: a click in
// its middle, or one key with modifiers ("alt+r") after giving it the keyboard focus.
export async function clickWindow(pid, button = 1) {
  await run(tool("QUORVEL_E2E_X11_TOOL"), ["click", String(pid), String(button)]);
}

// Real pointer motion over the program's window, towards its middle, as a hand on a mouse.
export async function movePointerOver(pid) {
  await run(tool("QUORVEL_E2E_X11_TOOL"), ["move", String(pid)]);
}

export async function typeInWindow(pid, keys) {
  await run(tool("QUORVEL_E2E_X11_TOOL"), ["key", String(pid), keys]);
}

// The same into the program's top-most window: a dialog it shows over its main window.
export async function typeInTopWindow(pid, keys) {
  await run(tool("QUORVEL_E2E_X11_TOOL"), ["key-top", String(pid), keys]);
}

// What the program's window shows on the screen, native parts included, saved as
// <artefacts>/<name>.png; returns the file.
export async function shootWindow(pid, name) {
  const file = path.join(artifacts, `${name}.png`);
  mkdirSync(artifacts, { recursive: true });
  await run(tool("QUORVEL_E2E_X11_TOOL"), ["shot", String(pid), file]);
  return file;
}

// A helper process that prints "ready" once it serves, and the lines it prints after that.
async function startHelper(file, args) {
  const child = spawn(file, args, { stdio: ["ignore", "pipe", "pipe"], env: process.env });
  child.lines = [];
  let stderr = "";
  let pending = "";
  child.stdout.on("data", (chunk) => {
    pending += chunk;
    const lines = pending.split("\n");
    pending = lines.pop();
    child.lines.push(...lines);
  });
  child.stderr.on("data", (chunk) => (stderr += chunk));
  child.exited = new Promise((resolve) => child.on("exit", resolve));
  let ended = false;
  child.exited.then(() => (ended = true));
  await waitUntil(
    () => {
      if (ended) throw new Error(`${path.basename(file)} ${args.join(" ")} ended: ${stderr}`);
      return child.lines.includes("ready");
    },
    { what: `${path.basename(file)} ${args[0]} to be ready` },
  );
  child.stop = async () => {
    if (!ended) child.kill("SIGTERM");
    await child.exited;
  };
  return child;
}

// A panel's StatusNotifier watcher with a host (KDE, XFCE, a GNOME shell extension).
export function startStatusNotifierHost() {
  return startHelper(tool("QUORVEL_E2E_BUS_STUB"), ["watcher"]);
}

// A notification area that takes XEmbed tray icons (older panels, stand-alone trays).
export function startXembedTray() {
  return startHelper(tool("QUORVEL_E2E_X11_TOOL"), ["tray-manager"]);
}

// Another program that copied `file`'s bytes as `type` (it owns the X clipboard until it is
// stopped).
export function copyToClipboard(type, file) {
  return startHelper(tool("QUORVEL_E2E_X11_TOOL"), ["copy", type, file]);
}

// The full-screen part of a window manager, which a bare X server lacks: its lines say
// "full screen on" / "full screen off" as it grants a window's requests.
export function startFullScreenManager() {
  return startHelper(tool("QUORVEL_E2E_X11_TOOL"), ["full-screen-manager"]);
}

// A D-Bus activatable application that answers Open only after delayMs.
export function startSlowApplication(appId, delayMs) {
  return startHelper(tool("QUORVEL_E2E_BUS_STUB"), ["slow-application", appId, String(delayMs)]);
}

// A file manager on the session bus (org.freedesktop.FileManager1) that prints
// "show <uri>" for each item it is asked to show.
export function startFileManager() {
  return startHelper(tool("QUORVEL_E2E_BUS_STUB"), ["file-manager"]);
}

// The program's accessible tree as a screen reader reads it (at-spi; the test file needs the
// line "// e2e: accessibility"): one object per entry, { depth, role, name, value, states }.
export async function accessibleTree(pid) {
  const { stdout } = await run(tool("QUORVEL_E2E_ATSPI_TOOL"), ["tree", String(pid)]);
  return stdout
    .split("\n")
    .filter((line) => line.length > 0)
    .map((line) => {
      const [head, name = "", value = "", states = ""] = line.split("\t");
      const space = head.indexOf(" ");
      return {
        depth: Number(head.slice(0, space)),
        role: head.slice(space + 1),
        name,
        value,
        states: states.length > 0 ? states.split(",") : [],
      };
    });
}

// Width and height of a PNG: the two big-endian words after its IHDR tag.
export function pngSize(file) {
  const header = readFileSync(file).subarray(0, 24);
  assert.equal(header.subarray(12, 16).toString("latin1"), "IHDR", `${file} is not a PNG`);
  return [header.readUInt32BE(16), header.readUInt32BE(20)];
}
