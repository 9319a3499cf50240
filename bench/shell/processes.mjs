// The processes the benchmarks watch: a program and everything it started (the web engine's
// processes, the sandbox's launcher and bus proxies), read from /proc while they run.
import { readFileSync, readdirSync } from "node:fs";

function parentsOfEveryProcess() {
  const parents = new Map();
  for (const entry of readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, "utf8");
      parents.set(Number(entry), Number(stat.slice(stat.lastIndexOf(")") + 2).split(" ")[1]));
    } catch {
      // the process ended meanwhile
    }
  }
  return parents;
}

// The processes for which isRoot holds, and every process below them.
export function withDescendants(isRoot) {
  const parents = parentsOfEveryProcess();
  const members = new Set([...parents.keys()].filter(isRoot));
  for (let grew = true; grew; ) {
    grew = false;
    for (const [pid, ppid] of parents) {
      if (members.has(ppid) && !members.has(pid)) {
        members.add(pid);
        grew = true;
      }
    }
  }
  return members;
}
