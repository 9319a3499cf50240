// The stand-in desktop API on the test build's APP_URL port, and a way to start the real
// program that keeps its output for inspection and waits for it to be gone again.
import { spawn } from "node:child_process";
import { mkdirSync, readFileSync, readdirSync, writeFileSync } from "node:fs";
import net from "node:net";
import path from "node:path";
import { Program, artifacts, binary, sessionFile } from "./program.mjs";
import { collectLines } from "./lines.mjs";
import { alive } from "./process_state.mjs";
import { Driver, freePort, waitUntil } from "./webdriver.mjs";

// The test build's APP_URL (http://127.0.0.1:<port>, handed in by CTest) names the port on
// which the devserver must run; several build trees may use different ports side by side.
export const devOrigin = process.env.QUORVEL_E2E_APP_URL ?? "http://127.0.0.1:47811";
export const devPort = Number(new URL(devOrigin).port);
export const apiUrl = `${devOrigin}/api/desktop/v1`;

// The devserver lands in <build>/tools; the artefacts directory is <build>/e2e-artifacts.
export const devserverBinary =
  process.env.QUORVEL_E2E_DEVSERVER ?? path.join(path.dirname(artifacts), "tools", "quorvel-devserver");

// Session tokens of the devserver are 40 lower-case letters and digits. Output that we echo
// to the test log passes through this, so a token can never reach the log even by mistake.
export function redact(text) {
  return text.replace(/\b[a-z0-9]{40}\b/g, "<redacted>");
}

export class DevServer {
  // Other test runs on this machine may hold the port for a while; wait for it rather than fail.
  static async start({ update = "none", portWait = 120000 } = {}) {
    const deadline = Date.now() + portWait;
    for (;;) {
      const server = await DevServer.#spawn(update);
      if (server) return server;
      if (Date.now() > deadline) throw new Error(`127.0.0.1:${devPort} stayed busy`);
      await new Promise((resolve) => setTimeout(resolve, 500));
    }
  }

  // The running server, or null when the port is taken.
  static async #spawn(update) {
    const child = spawn(devserverBinary, ["--port", String(devPort), "--update", update], {
      stdio: ["ignore", "pipe", "pipe"],
    });
    const server = new DevServer(child);
    try {
      await waitUntil(() => server.exited || server.lines.some((line) => line.startsWith("listening on ")), {
        timeout: 10000,
        what: "the devserver to listen",
      });
    } catch (error) {
      await server.stop();
      throw error;
    }
    if (!server.exited) return server;
    await server.ended;
    if (server.errors.some((line) => line.includes("cannot listen"))) return null;
    throw new Error(`the devserver ended at start: ${server.errors.join(" ")}`);
  }

  constructor(child) {
    this.child = child;
    // A test file that ends abruptly must not leave the fixed port taken.
    const leftover = () => child.kill("SIGKILL");
    process.once("exit", leftover);
    child.once("close", () => process.removeListener("exit", leftover));
    this.lines = [];
    this.errors = [];
    this.exited = false;
    this.ended = new Promise((resolve) =>
      child.once("close", () => {
        this.exited = true;
        resolve();
      }),
    );
    collectLines(child.stdout, (line) => this.lines.push(line));
    collectLines(child.stderr, (line) => this.errors.push(line));
  }

  // Everything the devserver printed so far.
  output() {
    return [...this.lines, ...this.errors].join("\n");
  }

  // The sign-in code printed for email after the first `since` lines of output; the newest wins.
  async codeFor(email, { since = 0, timeout = 10000 } = {}) {
    const prefix = `Sign-in code for ${email}: `;
    return waitUntil(
      () => {
        const line = this.lines.slice(since).findLast((text) => text.startsWith(prefix));
        return line?.slice(prefix.length);
      },
      { timeout, what: `a sign-in code for ${email}` },
    );
  }

  async post(route) {
    const response = await fetch(`${devOrigin}${route}`, { method: "POST" });
    if (!response.ok) throw new Error(`POST ${route} answered ${response.status}`);
  }

  // Every token the devserver has issued stops working.
  expireTokens() {
    return this.post("/__test/expire-all");
  }

  setUpdate(mode) {
    return this.post(`/__test/update?mode=${encodeURIComponent(mode)}`);
  }

  // What the service has been asked since the last clearRequests(), in arrival order: method,
  // target, headers and body, with tokens named by their account and tickets and codes masked.
  async requests() {
    const answer = await (await fetch(`${devOrigin}/__test/requests`)).json();
    return answer.data;
  }

  clearRequests() {
    return this.post("/__test/requests/clear");
  }

  // Freezes the process: connections are still accepted by the kernel, but nothing answers
  // until resume(). Lets a test hold the page at a step of its start.
  pause() {
    this.child.kill("SIGSTOP");
  }

  resume() {
    this.child.kill("SIGCONT");
  }

  async stop() {
    if (this.exited) return;
    this.child.kill("SIGCONT");
    this.child.kill("SIGTERM");
    await this.ended;
  }
}

async function callApi(route, body) {
  const response = await fetch(`${apiUrl}/${route}`, {
    method: "POST",
    headers: { "content-type": "application/json" },
    body: JSON.stringify(body),
  });
  const answer = await response.json();
  if (!answer.ok) throw new Error(`${route}: ${answer.error}`);
  return answer.data;
}

// Signs email in with the running devserver as the page would and saves the session where
// the program keeps it, so that its next start goes on to the web app. The token is never
// printed.
export async function saveSignedInSession(email) {
  await callApi("auth/login", { email });
  const pending = await (await fetch(`${devOrigin}/__test/code?email=${encodeURIComponent(email)}`)).json();
  const { token } = await callApi("auth/verify", { email, code: pending.data.code });
  mkdirSync(path.dirname(sessionFile()), { recursive: true, mode: 0o700 });
  writeFileSync(sessionFile(), JSON.stringify({ token, email }), { mode: 0o600 });
}

// Resolves once nothing listens on the devserver's port (connections are refused). Another
// test run on this machine may start its own server there; this says so instead of letting a
// "service down" test talk to a stranger.
export async function portRefuses() {
  const refused = () =>
    new Promise((resolve) => {
      const socket = net.connect(devPort, "127.0.0.1");
      socket.once("connect", () => {
        socket.destroy();
        resolve(false);
      });
      socket.once("error", (error) => resolve(error.code === "ECONNREFUSED"));
    });
  await waitUntil(refused, { timeout: 5000, what: `nothing listening on 127.0.0.1:${devPort}` });
}

function childrenOf(pid) {
  const children = [];
  for (const entry of readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, "utf8");
      // The second field is "(name)" and may hold spaces; the parent id follows it.
      const fields = stat.slice(stat.lastIndexOf(")") + 2).split(" ");
      if (Number(fields[1]) === pid) children.push(Number(entry));
    } catch {
      // The process ended while we looked.
    }
  }
  return children;
}

// The real program under WebKitWebDriver, with the driver's (and so the program's) output
// captured. Unlike Program.start it does not insist on the packaged page: with a saved
// session the window may already have moved on to the web app.
export class WatchedProgram extends Program {
  static async launch({ args = [] } = {}) {
    const port = await freePort();
    const child = spawn("WebKitWebDriver", [`--port=${port}`, "--host=127.0.0.1"], {
      stdio: ["ignore", "pipe", "pipe"],
    });
    const captured = [];
    const keep = (line) => {
      captured.push(line);
      process.stderr.write(`[program] ${redact(line)}\n`);
    };
    collectLines(child.stdout, keep);
    collectLines(child.stderr, keep);
    const driver = new Driver(`http://127.0.0.1:${port}`, child);
    try {
      await waitUntil(async () => (await fetch(`${driver.base}/status`)).ok, { what: "WebKitWebDriver" });
      const session = await driver.newSession({
        "webkitgtk:browserOptions": { binary, args: ["--automation", ...args] },
      });
      const program = new WatchedProgram(driver, session);
      program.captured = captured;
      program.pids = childrenOf(child.pid);
      return program;
    } catch (error) {
      await driver.stop();
      throw error;
    }
  }

  output() {
    return this.captured.join("\n");
  }

  // Ends the session and the driver, then makes sure the program's process is gone, so the
  // next start is a first instance and not a hand-over to this one. The program outlives its
  // window on purpose (it keeps its tray), and WebKitWebDriver does not always end it when
  // the session is deleted, so a program still running after a grace period is ended here.
  async close() {
    await super.close();
    const running = () => this.pids.filter((pid) => alive(pid));
    try {
      await waitUntil(() => running().length === 0, { timeout: 3000, what: "the program to end" });
    } catch {
      for (const pid of running()) {
        process.stderr.write(`[program] still running after its session ended; ending ${pid}\n`);
        process.kill(pid, "SIGTERM");
      }
      await waitUntil(() => running().length === 0, { timeout: 10000, what: "the program to end" });
    }
  }

}
