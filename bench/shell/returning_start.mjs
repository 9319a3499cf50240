// A returning user's start: from launching the program with a saved session to the moment
// the web app's first request reaches the service, against a bare web view (shell_floor)
// that loads the web app's address directly. Both go to the stand-in service on the port
// the program was built for; starts alternate between the sides. With a round-trip time
// added, every connection to that port goes through a relay here that holds each
// direction's bytes for half of it and a new connection's first bytes for one more round
// trip (its handshake), the delays a link of that round-trip time adds.
import { spawn } from "node:child_process";
import { mkdirSync, readFileSync, readlinkSync, writeFileSync } from "node:fs";
import net from "node:net";
import path from "node:path";
import { collectLines } from "../../tests/e2e/lib/lines.mjs";
import { alive } from "../../tests/e2e/lib/process_state.mjs";
import { freePort, waitUntil } from "../../tests/e2e/lib/webdriver.mjs";
import { withDescendants } from "./processes.mjs";

const email = "returning@example.org";
const webAppPath = "/app";

// The stand-in service; `seen` holds each line it prints with the time it arrived here.
async function startService(devserver, port, publicOrigin) {
  const args = ["--port", String(port), "--print-requests"];
  if (publicOrigin) args.push("--public-origin", publicOrigin);
  const child = spawn(devserver, args, { stdio: ["ignore", "pipe", "inherit"] });
  const seen = [];
  collectLines(child.stdout, (line) => seen.push({ line, at: performance.now() }));
  const ended = new Promise((resolve) => child.once("exit", resolve));
  await waitUntil(() => seen.some(({ line }) => line.startsWith("listening on ")), {
    timeout: 10000,
    what: `the stand-in service on port ${port}`,
  });
  return {
    seen,
    async stop() {
      child.kill("SIGTERM");
      await ended;
    },
  };
}

// Holds bytes as a link of `rtt` milliseconds would; order is kept in each direction.
function startRelay(listenPort, targetPort, rtt) {
  const half = rtt / 2;
  const server = net.createServer((client) => {
    const accepted = performance.now();
    const upstream = net.connect(targetPort, "127.0.0.1");
    const pipe = (from, to, firstAt) => {
      let last = 0;
      const later = (action) => {
        // Never before the handshake would let the bytes go, never before earlier bytes.
        last = Math.max(last, firstAt(), performance.now() + half);
        setTimeout(action, last - performance.now());
      };
      from.on("data", (chunk) => later(() => to.write(chunk)));
      from.on("end", () => later(() => to.end()));
      from.on("error", () => later(() => to.destroy()));
    };
    pipe(client, upstream, () => accepted + rtt + half);
    pipe(upstream, client, () => 0);
    client.on("close", () => upstream.destroy());
    upstream.on("close", () => client.destroy());
  });
  return new Promise((resolve, reject) => {
    server.once("error", reject);
    server.listen(listenPort, "127.0.0.1", () =>
      resolve({ stop: () => new Promise((done) => server.close(done)) }),
    );
  });
}

async function post(origin, route, body) {
  const response = await fetch(`${origin}/api/desktop/v1/${route}`, {
    method: "POST",
    headers: { "Content-Type": "application/json" },
    body: JSON.stringify(body),
  });
  const answer = await response.json();
  if (!answer.ok) throw new Error(`${route}: ${answer.error}`);
  return answer.data;
}

// Signs in through the service's API and saves the session where the program reads it.
// The token goes to the file only, never to the output.
async function saveSession(service, origin) {
  const since = service.seen.length;
  await post(origin, "auth/login", { email });
  const prefix = `Sign-in code for ${email}: `;
  const code = await waitUntil(
    () => service.seen.slice(since).find(({ line }) => line.startsWith(prefix))?.line.slice(prefix.length),
    { what: "the sign-in code" },
  );
  const { token } = await post(origin, "auth/verify", { email, code, name: "Quorvel Desktop" });
  const base = process.env.XDG_DATA_HOME ?? path.join(process.env.HOME, ".local", "share");
  const dir = path.join(base, "app.quorvel.desktop");
  mkdirSync(dir, { recursive: true, mode: 0o700 });
  writeFileSync(
    path.join(dir, "session.json"),
    `{\n  "token": ${JSON.stringify(token)},\n  "email": ${JSON.stringify(email)}\n}`,
    { mode: 0o600 },
  );
}

// The process and everything it started (the web engine's processes), while it runs.
function family(root) {
  return [...withDescendants((pid) => pid === root)];
}

// Whether the web processes among these run under the engine's sandbox (its system-call
// filter); undefined when there is none.
function sandboxed(pids) {
  const web = pids.filter((pid) => {
    try {
      return path.basename(readlinkSync(`/proc/${pid}/exe`)) === "WebKitWebProcess";
    } catch {
      return false;
    }
  });
  if (web.length === 0) return undefined;
  return web.every((pid) => /^Seccomp:\s*2$/m.test(readFileSync(`/proc/${pid}/status`, "utf8")));
}

const tracePrefix = "quorvel-desktop: start trace: ";
const monotonicMs = () => Number(process.hrtime.bigint()) / 1e6;

// The program's start trace (steps stamped with the monotonic clock, which is this process's
// hrtime too) as times from the spawn; a step seen again is numbered.
function traceSteps(lines, spawnedAt) {
  const steps = {};
  for (const line of lines) {
    if (!line.startsWith(tracePrefix)) continue;
    const rest = line.slice(tracePrefix.length);
    const space = rest.indexOf(" ");
    const step = rest.slice(space + 1);
    let name = step;
    for (let n = 2; name in steps; n++) name = `${step} #${n}`;
    steps[name] = Number(rest.slice(0, space)) - spawnedAt;
  }
  return steps;
}

// From spawning the side to the service's first request for the web app; the program's
// other milestones on the way (its service calls, its first page, its traced steps) as times
// from the spawn.
async function timedStart(side, service) {
  let sandbox;
  const since = service.seen.length;
  const own = [];
  const traced = [];
  const started = performance.now();
  const spawnedAt = monotonicMs();
  const child = spawn(side.binary, side.args, {
    stdio: ["ignore", "pipe", "pipe"],
    env: { ...process.env, G_MESSAGES_DEBUG: side.domain, QUORVEL_TRACE_START: "1" },
  });
  collectLines(child.stdout, (line) => own.push({ line, at: performance.now() }));
  collectLines(child.stderr, (line) => traced.push(line));
  const ended = new Promise((resolve) => child.once("exit", resolve));
  try {
    const arrived = (prefix, list) => list.find(({ line }) => line.includes(prefix))?.at;
    const reached = await waitUntil(() => arrived(`request GET ${webAppPath}`, service.seen.slice(since)), {
      timeout: 30000,
      interval: 2,
      what: `${side.name}: the web app's first request`,
    });
    const requests = service.seen.slice(since);
    sandbox = sandboxed(family(child.pid));
    const since0 = (at) => (at === undefined ? undefined : at - started);
    return {
      total: reached - started,
      sandbox,
      trace: traceSteps(traced, spawnedAt),
      steps: {
        "first page committed": since0(arrived("first page committed", own)),
        "update check": since0(arrived("request GET /api/desktop/v1/app/update", requests)),
        "session/webview": since0(arrived("request POST /api/desktop/v1/session/webview", requests)),
      },
    };
  } finally {
    // The next start must not meet this one's processes still ending (a program still
    // running would take the next start over as its instance); other work on the machine
    // may run web engines of its own, which are not waited for.
    const members = family(child.pid);
    child.kill("SIGTERM");
    await ended;
    await waitUntil(() => members.every((pid) => !alive(pid)), {
      timeout: 30000,
      interval: 20,
      what: `${side.name}: its processes to end`,
    });
  }
}

// Medians with their range for both sides, at each round-trip time asked for.
// `other`, when given, is another build of the program (one without a change being weighed),
// measured alternately with the two.
export async function measureReturningStarts({ program, other, floor, devserver, appUrl, runs, rtts }) {
  const appPort = Number(new URL(appUrl).port);
  const results = [];
  for (const rtt of rtts) {
    const servicePort = rtt > 0 ? await freePort() : appPort;
    const service = await startService(devserver, servicePort, rtt > 0 ? appUrl : undefined);
    const relay = rtt > 0 ? await startRelay(appPort, servicePort, rtt) : undefined;
    try {
      await saveSession(service, `http://127.0.0.1:${servicePort}`);
      const floorSide = { name: "floor", binary: floor, args: [`${appUrl}${webAppPath}`], domain: "floor" };
      const sides = [{ name: "program", binary: program, args: [], domain: "quorvel" }, floorSide];
      if (other) sides.push({ name: "other", binary: other, args: [], domain: "quorvel" });
      const figures = Object.fromEntries(sides.map((side) => [side.name, []]));
      // The program starts first: whether its web process has the engine's sandbox (where the
      // system can give it) decides the floor's setting, so both sides pay for the same. Each
      // side starts once before the measured starts, unrecorded: the first start after a build
      // or a quiet spell reads its program and libraries from disk, and would count against
      // whichever side goes first.
      for (let run = -1; run < runs; run++) {
        const order = run < 0 || run % 2 === 0 ? sides : [...sides].reverse();
        for (const side of order) {
          const start = await timedStart(side, service);
          if (side.name === "program" && start.sandbox && !floorSide.args.includes("--sandbox"))
            floorSide.args.push("--sandbox");
          if (run >= 0) figures[side.name].push(start);
        }
      }
      const settings = sides.map((side) => figures[side.name].map((start) => start.sandbox));
      if (new Set(settings.flat()).size > 1)
        throw new Error(`web process sandboxed: ${sides.map((side, i) => `${side.name} ${settings[i]}`).join(", ")}`);
      results.push({ rtt, sandbox: settings[0][0], ...figures });
    } finally {
      await relay?.stop();
      await service.stop();
    }
  }
  return results;
}

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor((values.length - 1) / 2)];
const spread = (values) =>
  `${median(values).toFixed(0)} ms (${Math.min(...values).toFixed(0)}–${Math.max(...values).toFixed(0)})`;

// Before the web app's request, which the bare view makes too, the program must have two
// answers in turn: the update check's (the start may stop there) and then session/webview's,
// each on a fresh connection, a handshake and an exchange.
const serviceRoundTrips = 4;

// One table row per round-trip time, and a line with the program's milestones.
export function printReturningRows(results) {
  const loopback = results.find(({ rtt }) => rtt === 0);
  const extraOf = ({ program, floor }) =>
    median(program.map((start) => start.total)) - median(floor.map((start) => start.total));
  for (const { rtt, sandbox, program, floor, other } of results) {
    const mine = program.map((start) => start.total);
    const bare = floor.map((start) => start.total);
    const extra = median(mine) - median(bare);
    const link = `${rtt > 0 ? `${rtt} ms added round-trip time (relay on loopback)` : "loopback"}, ${sandbox ? "both sandboxed" : "no sandbox"}`;
    const goal = rtt > 0 ? `extra ≤ ${serviceRoundTrips} round trips (${serviceRoundTrips * rtt} ms)` : "≤ 1.10×";
    console.log(
      `| launch with a saved session → web app's first request at the service, ${link}; floor: bare web view opening the web app (median of ${mine.length}; min–max) | ${spread(mine)} | ${spread(bare)} | ${(median(mine) / median(bare)).toFixed(2)}× (extra ${extra.toFixed(0)} ms) | ${goal} |`,
    );
    const steps = Object.keys(program[0].steps).map((name) => {
      const times = program.map((start) => start.steps[name]).filter((time) => time !== undefined);
      return times.length > 0 ? `${name} ${median(times).toFixed(0)} ms` : `${name} not seen`;
    });
    console.log(`returning start, ${link}: program milestones from launch (medians): ${steps.join(", ")}`);
    // What the link itself adds to the program's extra: its service calls not hidden behind
    // the web engine's start.
    if (rtt > 0 && loopback)
      console.log(
        `returning start, ${link}: the link's own share of the extra ${(extra - extraOf(loopback)).toFixed(0)} ms (loopback extra ${extraOf(loopback).toFixed(0)} ms)`,
      );
    for (const [name, starts] of [["program", program], ["floor", floor]]) {
      const traced = Object.keys(starts[0].trace).map((step) => {
        const times = starts.map((start) => start.trace[step]).filter((time) => time !== undefined);
        return `${step} ${median(times).toFixed(0)}`;
      });
      if (traced.length > 0) console.log(`returning start, ${link}: ${name}'s start trace, ms from launch (medians): ${traced.join(", ")}`);
    }
    if (other) {
      const theirs = other.map((start) => start.total);
      console.log(
        `returning start, ${link}: the other build ${spread(theirs)}, ${(median(theirs) / median(bare)).toFixed(2)}× the floor (extra ${(median(theirs) - median(bare)).toFixed(0)} ms)`,
      );
    }
  }
}
