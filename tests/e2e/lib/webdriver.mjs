// A small WebDriver client for WebKitWebDriver: just the commands our tests use.
import { spawn } from "node:child_process";
import { mkdirSync, writeFileSync } from "node:fs";
import net from "node:net";
import path from "node:path";
import { setTimeout as sleep } from "node:timers/promises";

export async function freePort() {
  const server = net.createServer();
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  const { port } = server.address();
  await new Promise((resolve) => server.close(resolve));
  return port;
}

export async function waitUntil(check, { timeout = 10000, interval = 50, what = "condition" } = {}) {
  const deadline = Date.now() + timeout;
  let last;
  for (;;) {
    try {
      last = await check();
      if (last) return last;
    } catch (error) {
      last = error;
    }
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what} (last: ${last})`);
    await sleep(interval);
  }
}

export class WebDriverError extends Error {
  constructor(status, value) {
    super(`${value?.error ?? status}: ${value?.message ?? ""}`);
    this.error = value?.error;
  }
}

// One running WebKitWebDriver process on its own port.
export class Driver {
  // The programs it starts inherit env; args go to the driver (--target=HOST:PORT drives a
  // program that already runs).
  static async start({ env = process.env, args = [] } = {}) {
    const port = await freePort();
    const child = spawn("WebKitWebDriver", [`--port=${port}`, "--host=127.0.0.1", ...args], {
      stdio: ["ignore", "inherit", "inherit"],
      env,
    });
    const driver = new Driver(`http://127.0.0.1:${port}`, child);
    await waitUntil(async () => (await fetch(`${driver.base}/status`)).ok, {
      what: "WebKitWebDriver",
    });
    return driver;
  }

  constructor(base, child) {
    this.base = base;
    this.child = child;
  }

  async request(method, route, body) {
    const response = await fetch(`${this.base}${route}`, {
      method,
      headers: body === undefined ? {} : { "content-type": "application/json" },
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    const answer = await response.json();
    if (!response.ok) throw new WebDriverError(response.status, answer.value);
    return answer.value;
  }

  async newSession(capabilities) {
    const value = await this.request("POST", "/session", {
      capabilities: { alwaysMatch: capabilities },
    });
    return new Session(this, value.sessionId);
  }

  async stop() {
    if (this.child.exitCode !== null) return;
    const ended = new Promise((resolve) => this.child.once("exit", resolve));
    this.child.kill("SIGTERM");
    await ended;
  }
}

export class Session {
  constructor(driver, id) {
    this.driver = driver;
    this.id = id;
  }

  request(method, route, body) {
    return this.driver.request(method, `/session/${this.id}${route}`, body);
  }

  // The script is a function body; `arguments` holds args.
  execute(script, args = []) {
    return this.request("POST", "/execute/sync", { script, args });
  }

  // The last argument is the callback that ends the script.
  executeAsync(script, args = []) {
    return this.request("POST", "/execute/async", { script, args });
  }

  url() {
    return this.request("GET", "/url");
  }

  navigate(url) {
    return this.request("POST", "/url", { url });
  }

  title() {
    return this.request("GET", "/title");
  }

  windowRect() {
    return this.request("GET", "/window/rect");
  }

  setWindowRect(rect) {
    return this.request("POST", "/window/rect", rect);
  }

  windowHandles() {
    return this.request("GET", "/window/handles");
  }

  closeWindow() {
    return this.request("DELETE", "/window");
  }

  // Makes the window of handle (from windowHandles) the one the next commands go to.
  switchToWindow(handle) {
    return this.request("POST", "/window", { handle });
  }

  async findElement(selector) {
    const found = await this.request("POST", "/element", { using: "css selector", value: selector });
    return Object.values(found)[0];
  }

  clickElement(element) {
    return this.request("POST", `/element/${element}/click`, {});
  }

  performActions(actions) {
    return this.request("POST", "/actions", { actions });
  }

  releaseActions() {
    return this.request("DELETE", "/actions");
  }

  // Saves a PNG of the current page under dir and returns its path.
  async screenshot(dir, name) {
    const data = await this.request("GET", "/screenshot");
    mkdirSync(dir, { recursive: true });
    const file = path.join(dir, `${name}.png`);
    writeFileSync(file, Buffer.from(data, "base64"));
    return file;
  }

  // Calls window.quorvelShell.invoke in the page: {ok: true, value} or {ok: false, error}.
  invoke(command, args) {
    return this.executeAsync(
      `const [command, args, done] = arguments;
       const text = (e) => (typeof e === "string" ? e : e && e.message !== undefined ? e.message : String(e));
       window.quorvelShell.invoke(command, args).then(
         (value) => done({ ok: true, value: value === undefined ? null : value }),
         (error) => done({ ok: false, error: text(error), kind: typeof error }));`,
      [command, args],
    );
  }

  async delete() {
    await this.request("DELETE", "");
  }
}
