// Shell benchmark: the program against a bare web view (shell_floor) in the same run, both
// started and driven by WebKitWebDriver. Prints each figure with its floor and the ratio.
import { execFileSync } from "node:child_process";
import { readFileSync, readdirSync, readlinkSync, rmSync, statSync } from "node:fs";
import os from "node:os";
import path from "node:path";
import { setTimeout as sleep } from "node:timers/promises";
import { Driver, waitUntil } from "../../tests/e2e/lib/webdriver.mjs";

const program = process.env.QUORVEL_BENCH_PROGRAM;
const floor = process.env.QUORVEL_BENCH_FLOOR;
const pageDir = process.env.QUORVEL_BENCH_PAGE_DIR;
const runs = Number(process.env.QUORVEL_BENCH_RUNS ?? 5);
const calls = Number(process.env.QUORVEL_BENCH_CALLS ?? 500);

const subjects = {
  program: { binary: program, args: ["--automation"], call: "window.quorvelShell.invoke('get_config', {})" },
  floor: {
    binary: floor,
    args: [pageDir, "--automation"],
    call: "window.webkit.messageHandlers.floor.postMessage({ cmd: 'get_config', args: '{}' })",
  },
};

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

async function bootPanelShown(session) {
  await waitUntil(
    () => session.execute("return (document.getElementById('boot-status')?.textContent ?? '') !== ''"),
    { timeout: 30000, interval: 5, what: "the boot panel" },
  );
}

// From asking the driver for a session (which starts the process) to the boot panel's text.
async function startUp(driver, subject) {
  const started = performance.now();
  const session = await driver.newSession({
    "webkitgtk:browserOptions": { binary: subject.binary, args: subject.args },
  });
  await bootPanelShown(session);
  const elapsed = performance.now() - started;
  return { session, elapsed };
}

// Both pages are emptied first, so page work (animations, the sign-in flow) weighs on
// neither side and only the message path is compared.
async function roundTrip(session, subject) {
  await session.execute("document.body.replaceChildren()");
  return session.executeAsync(
    `const [count, done] = arguments;
     const call = () => ${subject.call};
     (async () => {
       for (let i = 0; i < 50; i++) await call();
       const start = performance.now();
       for (let i = 0; i < count; i++) await call();
       done((performance.now() - start) / count);
     })().catch((error) => done(String(error)));`,
    [calls],
  );
}

function children() {
  const parents = new Map();
  for (const entry of readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, "utf8");
      const ppid = Number(stat.slice(stat.lastIndexOf(")") + 2).split(" ")[1]);
      parents.set(Number(entry), ppid);
    } catch {
      // the process ended meanwhile
    }
  }
  return parents;
}

// PSS in kB of the subject's process and everything it started (its WebKit processes).
function pssOf(binary) {
  const parents = children();
  const real = (pid) => {
    try {
      return readlinkSync(`/proc/${pid}/exe`);
    } catch {
      return "";
    }
  };
  const roots = [...parents.keys()].filter((pid) => real(pid) === binary);
  const family = new Set(roots);
  for (let grew = true; grew; ) {
    grew = false;
    for (const [pid, ppid] of parents) {
      if (family.has(ppid) && !family.has(pid)) {
        family.add(pid);
        grew = true;
      }
    }
  }
  let total = 0;
  for (const pid of family) {
    try {
      const match = /^Pss:\s+(\d+) kB/m.exec(readFileSync(`/proc/${pid}/smaps_rollup`, "utf8"));
      if (match) total += Number(match[1]);
    } catch {
      // the process ended meanwhile
    }
  }
  return { kb: total, processes: family.size };
}

function strippedSize(binary) {
  const copy = path.join(os.tmpdir(), `stripped-${process.pid}-${path.basename(binary)}`);
  execFileSync("strip", ["-o", copy, binary]);
  const size = statSync(copy).size;
  rmSync(copy);
  return size;
}

async function measure(name) {
  const subject = subjects[name];
  const driver = await Driver.start();
  const starts = [];
  let trips = [];
  let memory;
  try {
    for (let run = 0; run < runs; run++) {
      const { session, elapsed } = await startUp(driver, subject);
      starts.push(elapsed);
      if (run === 0) {
        await sleep(1500); // let the page settle before memory is read
        memory = pssOf(subject.binary);
        for (let i = 0; i < 3; i++) trips.push(await roundTrip(session, subject));
      }
      await session.delete().catch(() => {}); // the driver ends the process either way
    }
  } finally {
    await driver.stop();
  }
  if (trips.some((trip) => typeof trip !== "number")) throw new Error(`${name}: ${trips}`);
  return { start: median(starts), trip: median(trips), memory, size: strippedSize(subject.binary) };
}

function report(what, value, base, unit, digits = 2) {
  const ratio = (value / base).toFixed(2);
  console.log(
    `${what.padEnd(34)} ${value.toFixed(digits).padStart(10)} ${unit.padEnd(3)} floor ${base
      .toFixed(digits)
      .padStart(10)} ${unit.padEnd(3)} ratio ${ratio}`,
  );
}

const measured = await measure("program");
const base = await measure("floor");
console.log(`shell benchmark (${runs} starts, ${calls} calls per round-trip sample; medians)`);
report("bridge round trip (get_config)", measured.trip, base.trip, "ms", 3);
report("start to boot panel", measured.start, base.start, "ms", 0);
report(
  `memory PSS at sign-in (${measured.memory.processes} vs ${base.memory.processes} proc)`,
  measured.memory.kb / 1024,
  base.memory.kb / 1024,
  "MiB",
  1,
);
report("stripped program size", measured.size / 1024, base.size / 1024, "KiB", 0);
