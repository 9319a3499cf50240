// The program among other processes, as the desktop sees it: starts made the way the desktop
// makes them, the instances of one test, and the program's StatusNotifier item on the bus.
import { execFile, spawn } from "node:child_process";
import { readFileSync, readdirSync, readlinkSync, realpathSync } from "node:fs";
import { promisify } from "node:util";
import { binary } from "./program.mjs";

const run = promisify(execFile);

// Where AppIndicator puts the program's item on its bus connection.
export const itemPath = "/org/ayatana/NotificationItem/app_quorvel_desktop";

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
