// Starts the real program under WebKitWebDriver and offers what most tests need.
import { spawn } from "node:child_process";
import { existsSync, readdirSync, readFileSync, readlinkSync } from "node:fs";
import path from "node:path";
import { alive } from "./process_state.mjs";
import { Driver, waitUntil } from "./webdriver.mjs";

export const binary = required("QUORVEL_E2E_BINARY");
export const artifacts = required("QUORVEL_E2E_ARTIFACTS");
export const pageDir = process.env.QUORVEL_E2E_PAGE_DIR ?? "";
export const packagedOrigin = "quorvel-page://localhost";

function required(name) {
  const value = process.env[name];
  if (!value) throw new Error(`${name} is not set; run the tests through CTest (run-e2e.sh)`);
  return value;
}

// Where the program keeps its files in this test's home.
export function appDataDir() {
  const base = process.env.XDG_DATA_HOME ?? path.join(process.env.HOME, ".local", "share");
  return path.join(base, "app.quorvel.desktop");
}

export function sessionFile() {
  return path.join(appDataDir(), "session.json");
}

export function readSessionFile() {
  const file = sessionFile();
  return existsSync(file) ? JSON.parse(readFileSync(file, "utf8")) : null;
}

// A running program and its WebDriver session; close() ends both.
export class Program {
  // Resolves once the window shows a loaded page under `page`: the packaged sign-in page
  // unless a start argument leads elsewhere. `through` is a script that starts the program
  // in its place (it gets the same arguments).
  static async start({ args = [], page = packagedOrigin, through = binary } = {}) {
    const driver = await Driver.start();
    try {
      const session = await driver.newSession({
        "webkitgtk:browserOptions": { binary: through, args: ["--automation", ...args] },
      });
      const program = new Program(driver, session);
      await program.waitForPage(page);
      return program;
    } catch (error) {
      await driver.stop();
      throw error;
    }
  }

  constructor(driver, session) {
    this.driver = driver;
    this.session = session;
  }

  // Waits until the window shows a fully loaded page whose address starts with prefix.
  async waitForPage(prefix, timeout = 15000) {
    await waitUntil(
      async () => {
        const url = await this.session.url();
        if (!url.startsWith(prefix)) return false;
        return (await this.session.execute("return document.readyState")) === "complete";
      },
      { timeout, what: `a page under ${prefix}` },
    );
  }

  invoke(command, args = {}) {
    return this.session.invoke(command, args);
  }

  // WebKitWebDriver ends its session when the page's web process crashes or is ended, while
  // the program goes on. Another driver then takes the running program over through the
  // remote automation address the first one gave it (WEBKIT_INSPECTOR_SERVER); it is tried
  // until the program has let go of the old session. Now and then a driver's request for the
  // session is never answered; that driver is then replaced by a fresh one.
  async reconnect(timeout = 20000) {
    const environment = readFileSync(`/proc/${programPid(this)}/environ`, "utf8").split("\0");
    const entry = environment.find((line) => line.startsWith("WEBKIT_INSPECTOR_SERVER="));
    if (!entry) throw new Error("the program has no remote automation address");
    const target = entry.slice(entry.indexOf("=") + 1);
    const deadline = Date.now() + timeout;
    for (;;) {
      const driver = await Driver.start({ args: [`--target=${target}`] });
      try {
        this.session = await waitUntil(() => withinTime(driver.newSession({}), 3000), {
          timeout: Math.max(0, Math.min(5000, deadline - Date.now())),
          interval: 100,
          what: "a new WebDriver session",
        });
        (this.attached ??= []).push(driver);
        return;
      } catch (error) {
        process.stderr.write(`reconnect: ${error.message}; trying a fresh driver\n`);
        await driver.stop();
        if (Date.now() >= deadline) throw error;
      }
    }
  }

  screenshot(name) {
    return this.session.screenshot(artifacts, name);
  }

  // Sets the window so that the page's viewport is width x height, and waits until it is.
  async resize(width, height) {
    await this.session.setWindowRect({ width, height });
    await waitUntil(
      async () => {
        const inner = await this.session.execute("return [innerWidth, innerHeight]");
        return inner[0] === width && inner[1] === height;
      },
      { what: `a ${width} x ${height} window` },
    );
  }

  // Lets the page's entrance animations finish (endless ones, such as the runner's stride,
  // never do, so only finite animations count), then one more frame so the drawing is settled.
  async settle() {
    await this.session.executeAsync(`
      const done = arguments[0];
      const finite = document.getAnimations().filter((a) => a.effect?.getTiming().iterations !== Infinity);
      Promise.all(finite.map((a) => a.finished)).then(
        () => requestAnimationFrame(() => requestAnimationFrame(() => done())));`);
  }

  // Closing the window does not end the program where a tray host shows its icon, so it is
  // WebKitWebDriver that ends it when the session goes. Now and then the driver is gone before it has done so;
  // the program would then live on holding the test runner's output pipe and the run would
  // never end. Whatever the driver started and left behind is ended here, by its id.
  async close() {
    const started = childrenOf(this.driver.child.pid);
    try {
      await this.session.delete();
    } catch {
      // The program may already be gone; the driver is stopped either way.
    }
    for (const driver of this.attached ?? []) await driver.stop();
    await this.driver.stop();
    try {
      await waitUntil(() => started.every((pid) => !alive(pid)), { timeout: 5000, what: "the program to end" });
    } catch {
      const left = started.filter(alive);
      process.stderr.write(`the program outlived its WebDriver session; ending ${left.join(", ")}\n`);
      for (const pid of left) process.kill(pid, "SIGKILL");
      // Until it is gone it holds the single-instance lock, and a start right after this
      // one would hand itself over to it and leave the new driver waiting for a window.
      await waitUntil(() => left.every((pid) => !alive(pid)), { timeout: 10000, what: "the program to end" });
    }
  }
}

// The promise's outcome, or a rejection once ms have passed without one.
function withinTime(promise, ms) {
  let timer;
  const late = new Promise((_, reject) => {
    timer = setTimeout(() => reject(new Error(`no answer within ${ms} ms`)), ms);
  });
  return Promise.race([promise, late]).finally(() => clearTimeout(timer));
}

// The program's own process: the one WebKitWebDriver started for the session.
export function programPid(program) {
  const [pid] = childrenOf(program.driver.child.pid);
  if (!pid) throw new Error("the program is not running");
  return pid;
}

// The program's descendants that run the engine's helper `name` (WebKitWebProcess,
// WebKitNetworkProcess), at any depth, so a sandbox's launcher in between does not hide them.
export function engineProcesses(program, name) {
  const found = [];
  const queue = [programPid(program)];
  while (queue.length > 0) {
    for (const child of childrenOf(queue.shift())) {
      queue.push(child);
      try {
        const argv0 = readFileSync(`/proc/${child}/cmdline`, "utf8").split("\0")[0];
        if (path.basename(argv0) === name && alive(child)) found.push(child);
      } catch {
        // Gone while we looked.
      }
    }
  }
  return found;
}

// Ends the program's `name` processes as the system's out-of-memory killer or a crash would
// (SIGKILL) and returns their ids; fails when there is none.
export function killEngineProcesses(program, name) {
  const pids = engineProcesses(program, name);
  if (pids.length === 0) throw new Error(`the program has no ${name}`);
  for (const pid of pids) process.kill(pid, "SIGKILL");
  return pids;
}

// Process ids whose parent is pid.
export function childrenOf(pid) {
  const children = [];
  for (const entry of readdirSync("/proc").filter((name) => /^\d+$/.test(name))) {
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, "utf8");
      // The parent id follows the "(name)" field, which may hold spaces.
      if (Number(stat.slice(stat.lastIndexOf(")") + 2).split(" ")[1]) === pid) children.push(Number(entry));
    } catch {
      // Gone while we looked.
    }
  }
  return children;
}

// The web engine's web processes among pid's descendants (inside its sandbox they are
// grandchildren of bwrap).
export function webProcessesOf(pid) {
  const parents = new Map();
  for (const entry of readdirSync("/proc").filter((name) => /^\d+$/.test(name))) {
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, "utf8");
      parents.set(Number(entry), Number(stat.slice(stat.lastIndexOf(")") + 2).split(" ")[1]));
    } catch {
      // Gone while we looked.
    }
  }
  const descends = (child) => {
    for (let at = parents.get(child); at !== undefined && at > 1; at = parents.get(at)) if (at === pid) return true;
    return false;
  };
  return [...parents.keys()].filter((child) => {
    try {
      return descends(child) && path.basename(readlinkSync(`/proc/${child}/exe`)) === "WebKitWebProcess";
    } catch {
      return false;
    }
  });
}

// The fields of /proc/<pid>/status, by name.
export function processStatus(pid) {
  const fields = {};
  for (const line of readFileSync(`/proc/${pid}/status`, "utf8").split("\n")) {
    const colon = line.indexOf(":");
    if (colon > 0) fields[line.slice(0, colon)] = line.slice(colon + 1).trim();
  }
  return fields;
}

// The program started by itself, with no driving session (a driven one has some questions
// answered by the engine's automation), and its debug output collected: `text()` is all it
// said so far, `ended` its exit.
export function spawnProgram(args) {
  const child = spawn(binary, args, {
    stdio: ["ignore", "pipe", "pipe"],
    env: { ...process.env, G_MESSAGES_DEBUG: "quorvel" },
  });
  let output = "";
  child.stdout.on("data", (chunk) => (output += chunk));
  child.stderr.on("data", (chunk) => (output += chunk));
  const ended = new Promise((resolve) => child.on("exit", resolve));
  return { child, ended, text: () => output };
}
