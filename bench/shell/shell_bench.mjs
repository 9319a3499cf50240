// Shell benchmark: the program against a bare web view (shell_floor) in the same run, the
// bare view with the same web-process sandbox setting as the program, and the sandbox's own
// cost: the program with it against the program without it. The sides are measured
// alternately, start by start, so a busy machine weighs on all alike.
// Prints one table row per figure: figure, program, floor, ratio, goal.
import { execFileSync, spawn } from "node:child_process";
import { readFileSync, readdirSync, readlinkSync, rmSync, statSync } from "node:fs";
import os from "node:os";
import path from "node:path";
import { setTimeout as sleep } from "node:timers/promises";
import { Driver, waitUntil } from "../../tests/e2e/lib/webdriver.mjs";
import { withDescendants } from "./processes.mjs";
import { measureReturningStarts, printReturningRows } from "./returning_start.mjs";

const program = process.env.QUORVEL_BENCH_PROGRAM;
const floor = process.env.QUORVEL_BENCH_FLOOR;
const pageDir = process.env.QUORVEL_BENCH_PAGE_DIR;
const runs = Number(process.env.QUORVEL_BENCH_RUNS ?? 11);
const calls = Number(process.env.QUORVEL_BENCH_CALLS ?? 200);
const pairs = Number(process.env.QUORVEL_BENCH_PAIRS ?? 3);
const batches = Number(process.env.QUORVEL_BENCH_BATCHES ?? 6);
const commandCalls = Number(process.env.QUORVEL_BENCH_COMMAND_CALLS ?? 40);
// A returning start's median is taken over 11 starts a side: over 7, back-to-back runs of one
// build on the 2-core build machine gave 1.06× to 1.14× the floor; over 11, 1.07× to 1.10×.
const returningRuns = Number(process.env.QUORVEL_BENCH_RETURNING_RUNS ?? 11);
// Round-trip times added on the way to the service for the returning user's start.
const returningRtts = (process.env.QUORVEL_BENCH_RETURNING_RTTS ?? "0,50").split(",").map(Number);

// The program's commands as the page sends them, each measured for how long it holds the
// frames of the page. The network ones go to a closed port: they answer quickly, and the
// work that matters (a fresh client, a failed connection) still runs.
const closedPort = "http://127.0.0.1:9";
const commands = [
  ["get_config", {}],
  ["get_session", {}],
  ["save_session", { token: "bench-token", email: "bench@example.org" }],
  ["clear_session", {}],
  ["api_fetch", { args: { apiUrl: closedPort, path: "app/update" } }],
  ["check_update", { apiUrl: closedPort, platform: "linux-x86_64", current: "0.1.0" }],
];

const subjects = {
  program: {
    binary: program,
    args: [],
    domain: "quorvel",
    call: "window.quorvelShell.invoke(cmd, args)",
  },
  floor: {
    binary: floor,
    args: [pageDir], // and --sandbox once the program is seen to have the sandbox
    domain: "floor",
    // The floor's own page API, as the program's: the value the page gets back is parsed on
    // both sides.
    call: "window.quorvelShell.invoke(cmd, args)",
  },
  // The program with the engine's sandbox turned off by the engine's own switch (its trial
  // of the sandbox still runs), for the sandbox's own cost.
  unsandboxed: {
    binary: program,
    args: [],
    domain: "quorvel",
    call: "window.quorvelShell.invoke(cmd, args)",
    env: { WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS: "1" },
  },
};
// The program against its floor; the unsandboxed program only for the sandbox's rows.
const compared = ["program", "floor"];

const quantile = (values, q) => [...values].sort((a, b) => a - b)[Math.floor(q * (values.length - 1))];
const median = (values) => quantile(values, 0.5);

async function bootPanelShown(session) {
  await waitUntil(
    () => session.execute("return (document.getElementById('boot-status')?.textContent ?? '') !== ''"),
    { timeout: 30000, interval: 5, what: "the boot panel" },
  );
}

// From asking the driver for a session (which starts the process) to the boot panel's text.
async function driverStart(driver, subject) {
  const started = performance.now();
  const session = await driver.newSession({
    "webkitgtk:browserOptions": { binary: subject.binary, args: [...subject.args, "--automation"] },
  });
  await bootPanelShown(session);
  return { session, elapsed: performance.now() - started };
}

// Without WebDriver: from spawning the process to the line each side logs (GLib debug
// output of its own log domain, which GLib writes to standard output) when the first page
// has been committed (its document
// arrives; the boot panel is in that document). Neither the page's first command nor its
// load-finished will do here: both wait for its web font stylesheet, which waits for a
// network the test machines do not have.
async function directStart(subject) {
  await settled();
  const started = performance.now();
  const child = spawn(subject.binary, subject.args, {
    stdio: ["ignore", "pipe", "ignore"],
    env: { ...process.env, ...subject.env, G_MESSAGES_DEBUG: subject.domain },
  });
  const ended = new Promise((resolve) => child.once("exit", resolve));
  try {
    return await new Promise((resolve, reject) => {
      let seen = "";
      const timer = setTimeout(() => reject(new Error(`${subject.binary}: no first-commit line: ${seen}`)), 30000);
      child.stdout.on("data", (chunk) => {
        seen += chunk;
        if (!seen.includes("first page committed")) return;
        clearTimeout(timer);
        resolve({ elapsed: performance.now() - started, log: seen });
      });
      child.once("exit", (code) => reject(new Error(`${subject.binary} ended (${code}): ${seen}`)));
    });
  } finally {
    child.kill("SIGTERM");
    await ended;
  }
}

// Mean time of one call over `calls` calls, on a page measureCalls has emptied.
function roundTrip(session, subject) {
  return session.executeAsync(
    `const [count, done] = arguments;
     const cmd = "get_config", args = {};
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

// The longest gap between two animation frames of the page, and the slowest answer,
// while the command is called `count` times one after another.
async function frameGaps(session, subject, list) {
  return session.executeAsync(
    `const [list, count, done] = arguments;
     const frame = () => new Promise((resolve) => requestAnimationFrame(resolve));
     (async () => {
       const results = {};
       for (const [cmd, args] of list) {
         for (let i = 0; i < 3; i++) await frame();
         let last = performance.now(), worst = 0, slowest = 0, running = true;
         const tick = (now) => {
           worst = Math.max(worst, now - last);
           last = now;
           if (running) requestAnimationFrame(tick);
         };
         requestAnimationFrame(tick);
         for (let i = 0; i < count; i++) {
           const asked = performance.now();
           await (${subject.call}).catch(() => {});
           slowest = Math.max(slowest, performance.now() - asked);
         }
         for (let i = 0; i < 2; i++) await frame();
         running = false;
         results[cmd] = { gap: worst, answer: slowest };
       }
       done(results);
     })().catch((error) => done(String(error)));`,
    [list, commandCalls],
  );
}

function executable(pid) {
  try {
    return readlinkSync(`/proc/${pid}/exe`);
  } catch {
    return "";
  }
}

// Waits until no process of either side is left, its WebKit helpers included: they outlive
// their parent for a while, no longer its children, and a start or a memory reading beside a
// process still ending is not the start or the memory of one side alone. A process the driver
// is still ending would also take a start over as the running instance.
const sideBinaries = new Set([program, floor]);
const webkitHelpers = path.join(
  execFileSync("pkg-config", ["--variable=libdir", "webkit2gtk-4.1"], { encoding: "utf8" }).trim(),
  "webkit2gtk-4.1",
);
// Only this benchmark's processes count (they share its runtime folder): the machine may run
// other web views meanwhile. With the sandbox, bwrap and the bus proxies are among them.
const sandboxHelpers = new Set(["bwrap", "xdg-dbus-proxy"]);
const ownRuntime = `XDG_RUNTIME_DIR=${process.env.XDG_RUNTIME_DIR}`;
function ours(pid) {
  try {
    return readFileSync(`/proc/${pid}/environ`, "utf8").split("\0").includes(ownRuntime);
  } catch {
    return false;
  }
}
function settled() {
  const busy = () =>
    readdirSync("/proc").some((entry) => {
      if (!/^\d+$/.test(entry)) return false;
      const exe = executable(entry);
      const side =
        sideBinaries.has(exe) || path.dirname(exe) === webkitHelpers || sandboxHelpers.has(path.basename(exe));
      return side && ours(entry);
    });
  return waitUntil(() => !busy(), { timeout: 30000, interval: 20, what: "the end of every earlier start" });
}

function family(binary) {
  return withDescendants((pid) => executable(pid) === binary);
}

// Puts every thread of these processes on the first processor this benchmark may use.
function onOneProcessor(pids) {
  const allowed = /^Cpus_allowed_list:\s*(\d+)/m.exec(readFileSync("/proc/self/status", "utf8"));
  const first = allowed ? allowed[1] : "0";
  for (const pid of pids) execFileSync("taskset", ["-a", "-p", "-c", first, String(pid)], { stdio: "ignore" });
}

// Whether the subject's web processes run under the sandbox's system-call filter.
function sandboxed(binary) {
  const web = [...family(binary)].filter((pid) => path.basename(executable(pid)) === "WebKitWebProcess");
  if (web.length === 0) throw new Error(`${binary}: no web process`);
  return web.every((pid) => /^Seccomp:\s*2$/m.test(readFileSync(`/proc/${pid}/status`, "utf8")));
}

// PSS in kB of the subject's process and everything it started (its WebKit processes, and
// with the sandbox bwrap and the bus proxies).
function pssOf(binary) {
  let total = 0;
  const members = family(binary);
  for (const pid of members) {
    try {
      const match = /^Pss:\s+(\d+) kB/m.exec(readFileSync(`/proc/${pid}/smaps_rollup`, "utf8"));
      if (match) total += Number(match[1]);
    } catch {
      // the process ended meanwhile
    }
  }
  return { kb: total, processes: members.size };
}

function strippedSize(binary) {
  const copy = path.join(os.tmpdir(), `stripped-${process.pid}-${path.basename(binary)}`);
  execFileSync("strip", ["-o", copy, binary]);
  const size = statSync(copy).size;
  rmSync(copy);
  return size;
}

function signInForm(session, name) {
  return waitUntil(() => session.execute("return document.activeElement?.id === 'email-input'"), {
    timeout: 30000,
    what: `${name}: the sign-in form`,
  });
}

async function measureOnce(driver, name, figures) {
  const subject = subjects[name];
  await settled();
  const { session, elapsed } = await driverStart(driver, subject);
  figures.starts.push(elapsed);
  try {
    // Memory is read on the sign-in form, which both sides reach, once the page has settled.
    // The start waited for every earlier process to end: PSS splits a shared page among the
    // processes that map it, so a web process still ending elsewhere would halve this one's
    // libraries.
    await signInForm(session, name);
    await sleep(1500);
    figures.memory.push(pssOf(subject.binary));
    figures.sandboxed.push(sandboxed(subject.binary));
  } finally {
    await session.delete().catch(() => {}); // the driver ends the process either way
  }
}

// The message path, with both sides open at once and called in alternating batches: a round
// trip crosses three processes, so the machine's drift from one second to the next (other
// work, scheduling, clock speed) is larger than the difference measured, and it must weigh
// on both sides alike. Where the scheduler happens to place one start's processes also moves
// its round trip by up to a tenth for as long as they live, so several pairs are started.
async function measureCalls(drivers, figures, first) {
  const sessions = {};
  await settled();
  try {
    for (const name of compared) {
      sessions[name] = (await driverStart(drivers[name], subjects[name])).session;
      await signInForm(sessions[name], name);
      // Emptied, so neither page's work (its animations, the sign-in flow) weighs on the
      // other side's figures while both are open.
      await sessions[name].execute("document.body.replaceChildren()");
    }
    for (const [name, session] of first ? Object.entries(sessions) : []) {
      const list = name === "program" ? commands : [["get_config", {}]];
      figures[name].gaps = await frameGaps(session, subjects[name], list);
      if (typeof figures[name].gaps !== "object") throw new Error(`${name}: ${figures[name].gaps}`);
    }
    const names = Object.keys(sessions);
    const alternate = async (into) => {
      for (let batch = 0; batch < batches; batch++) {
        const order = batch % 2 === 0 ? names : [...names].reverse();
        for (const name of order) figures[name][into].push(await roundTrip(sessions[name], subjects[name]));
      }
    };
    await alternate("trips");
    // Again with every process of both sides on one processor: no round trip then waits for
    // the other processor to wake, and neither side's processes can be placed better than
    // the other's.
    for (const name of names) onOneProcessor(family(subjects[name].binary));
    await alternate("pinnedTrips");
  } finally {
    for (const session of Object.values(sessions)) await session.delete().catch(() => {});
  }
}

// Only a build whose service is the stand-in on loopback can be measured so.
const appUrl = process.env.QUORVEL_BENCH_APP_URL ?? "";
const returningStarts = async () => {
  if (!appUrl.startsWith("http://127.0.0.1:")) {
    console.log(`returning start not measured: the build's service is ${appUrl}, not the stand-in on loopback`);
    return [];
  }
  return measureReturningStarts({
    program,
    // Another build of the program, to weigh a change: QUORVEL_BENCH_OTHER_PROGRAM=<binary>.
    other: process.env.QUORVEL_BENCH_OTHER_PROGRAM,
    floor,
    devserver: process.env.QUORVEL_BENCH_DEVSERVER,
    appUrl,
    runs: returningRuns,
    rtts: returningRtts,
  });
};
// QUORVEL_BENCH_ONLY=returning measures the returning user's start alone.
if (process.env.QUORVEL_BENCH_ONLY === "returning") {
  printReturningRows(await returningStarts());
  process.exit(0);
}

const figures = {};
const drivers = {};
for (const [name, subject] of Object.entries(subjects)) {
  figures[name] = { starts: [], loads: [], trips: [], pinnedTrips: [], memory: [], sandboxed: [], trials: [] };
  drivers[name] = await Driver.start({ env: { ...process.env, ...subject.env } });
}
// The program's own time for its trial of the sandbox, from its debug line.
function trialOf(log) {
  const match = /sandbox trial: (\d+) us, (\d+) us of it waited for/.exec(log);
  return match && { total: Number(match[1]) / 1000, waited: Number(match[2]) / 1000 };
}
let returning;
try {
  // The program first: whether it has the sandbox decides the floor's setting.
  await measureOnce(drivers.program, "program", figures.program);
  if (figures.program.sandboxed[0]) subjects.floor.args.push("--sandbox");
  for (let run = 0; run < runs; run++) {
    const all = Object.keys(subjects);
    const order = run % 2 === 0 ? all : [...all].reverse();
    for (const name of order) {
      if (run > 0 || name !== "program") await measureOnce(drivers[name], name, figures[name]);
    }
    for (const name of order) {
      // Reported, not fatal: the program's own line is the only probe without WebDriver.
      const load = await directStart(subjects[name]).catch((error) => {
        console.error(String(error));
        return undefined;
      });
      if (load === undefined) continue;
      figures[name].loads.push(load.elapsed);
      const trial = trialOf(load.log);
      if (trial) figures[name].trials.push(trial);
    }
  }
  // A side whose sandbox setting changed from start to start would measure nothing clear.
  const expected = { program: figures.program.sandboxed[0], floor: figures.program.sandboxed[0], unsandboxed: false };
  for (const [name, side] of Object.entries(figures)) {
    if (side.sandboxed.some((on) => on !== expected[name]))
      throw new Error(`${name}: web process sandboxed ${side.sandboxed.join(", ")}, expected ${expected[name]}`);
  }
  for (let pair = 0; pair < pairs; pair++) await measureCalls(drivers, figures, pair === 0);
  returning = await returningStarts();
} finally {
  for (const driver of Object.values(drivers)) await driver.stop();
}
for (const [name, side] of Object.entries(figures)) {
  for (const trips of [side.trips, side.pinnedTrips]) {
    if (trips.some((trip) => typeof trip !== "number")) throw new Error(`${name}: ${trips}`);
  }
}

const fixed = (value, digits) => value.toFixed(digits);
const spread = (values, digits, unit) =>
  `${fixed(median(values), digits)} ${unit} (${fixed(Math.min(...values), digits)}–${fixed(Math.max(...values), digits)})`;
function row(figure, mine, base, ratio, goal) {
  console.log(`| ${figure} | ${mine} | ${base} | ${ratio.toFixed(2)}× | ${goal} |`);
}

const [me, bare, off] = [figures.program, figures.floor, figures.unsandboxed];
const setting = me.sandboxed[0] ? "sandbox on both sides" : "the system gives no sandbox: off on both sides";
row(
  `bridge round trip (get_config; both open, ${pairs} starts × ${batches} alternating batches of ${calls} calls; median, min–max)`,
  spread(me.trips, 3, "ms"),
  spread(bare.trips, 3, "ms"),
  median(me.trips) / median(bare.trips),
  "≤ 1.10×",
);
row(
  `bridge round trip, every process of both sides on one processor (as above; median, min–max)`,
  spread(me.pinnedTrips, 3, "ms"),
  spread(bare.pinnedTrips, 3, "ms"),
  median(me.pinnedTrips) / median(bare.pinnedTrips),
  "—",
);
row(
  `start → boot panel, WebDriver (${setting}; median of ${runs}; min–max)`,
  spread(me.starts, 0, "ms"),
  spread(bare.starts, 0, "ms"),
  median(me.starts) / median(bare.starts),
  "≤ 1.05×",
);
if (me.loads.length > 0 && bare.loads.length > 0) {
  row(
    `start → first page committed, no WebDriver (${setting}; median of ${me.loads.length} and ${bare.loads.length}; min–max)`,
    spread(me.loads, 0, "ms"),
    spread(bare.loads, 0, "ms"),
    median(me.loads) / median(bare.loads),
    "≤ 1.05×",
  );
} else {
  console.log(`start without WebDriver not measured: ${me.loads.length} and ${bare.loads.length} starts logged their first page`);
}
const mib = (side) => side.memory.map((reading) => reading.kb / 1024);
row(
  `memory PSS at sign-in (${setting}; median of ${me.memory.length}; ${me.memory[0].processes} vs ${bare.memory[0].processes} processes)`,
  spread(mib(me), 1, "MiB"),
  spread(mib(bare), 1, "MiB"),
  median(mib(me)) / median(mib(bare)),
  "≤ 1.05×",
);
if (me.sandboxed[0]) {
  row(
    `the sandbox's own cost: start → boot panel, WebDriver (the program with it; floor: without it; median of ${runs}; min–max)`,
    spread(me.starts, 0, "ms"),
    spread(off.starts, 0, "ms"),
    median(me.starts) / median(off.starts),
    "—",
  );
  if (me.loads.length > 0 && off.loads.length > 0) {
    row(
      `the sandbox's own cost: start → first page committed, no WebDriver (with vs without; median of ${me.loads.length} and ${off.loads.length}; min–max)`,
      spread(me.loads, 0, "ms"),
      spread(off.loads, 0, "ms"),
      median(me.loads) / median(off.loads),
      "—",
    );
  }
  row(
    `the sandbox's own cost: memory PSS at sign-in (with vs without; ${me.memory[0].processes} vs ${off.memory[0].processes} processes)`,
    spread(mib(me), 1, "MiB"),
    spread(mib(off), 1, "MiB"),
    median(mib(me)) / median(mib(off)),
    "—",
  );
} else {
  console.log("the sandbox's own cost not measured: the system gives no sandbox here");
}
if (me.trials.length > 0) {
  const waited = me.trials.map((trial) => trial.waited);
  const total = me.trials.map((trial) => trial.total);
  row(
    `trial of the sandbox on the start path: time the start waited for its answer; floor: from the trial's start to that answer, GTK's start running beside it (median of ${waited.length}; min–max)`,
    spread(waited, 1, "ms"),
    spread(total, 1, "ms"),
    median(waited) / median(total),
    "—",
  );
}
const baseGap = bare.gaps.get_config;
for (const [command] of commands) {
  const mine = me.gaps[command];
  row(
    `longest frame gap (slowest answer), ${commandCalls}× ${command}; floor: get_config on the bare view`,
    `${fixed(mine.gap, 1)} ms (${fixed(mine.answer, 1)} ms)`,
    `${fixed(baseGap.gap, 1)} ms (${fixed(baseGap.answer, 1)} ms)`,
    mine.gap / baseGap.gap,
    "gap ≤ floor + 16 ms",
  );
}
const size = strippedSize(program);
row("stripped program size; floor: bare view", `${fixed(size / 1024, 0)} KiB`,
  `${fixed(strippedSize(floor) / 1024, 0)} KiB`, size / strippedSize(floor), "≤ 1024 KiB");
printReturningRows(returning);
