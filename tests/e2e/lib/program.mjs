// Starts the real program under WebKitWebDriver and offers what most tests need.
import { existsSync, readFileSync } from "node:fs";
import path from "node:path";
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
  static async start({ args = [] } = {}) {
    const driver = await Driver.start();
    try {
      const session = await driver.newSession({
        "webkitgtk:browserOptions": { binary, args: ["--automation", ...args] },
      });
      const program = new Program(driver, session);
      await program.waitForPage(packagedOrigin);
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

  screenshot(name) {
    return this.session.screenshot(artifacts, name);
  }

  async close() {
    try {
      await this.session.delete();
    } catch {
      // The program may already be gone; the driver is stopped either way.
    }
    await this.driver.stop();
  }
}
