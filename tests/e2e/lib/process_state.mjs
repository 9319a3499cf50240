// Whether a process still runs: it exists and is not a zombie waiting to be reaped.
import { readFileSync } from "node:fs";

export function alive(pid) {
  try {
    const stat = readFileSync(`/proc/${pid}/stat`, "utf8");
    return stat.slice(stat.lastIndexOf(")") + 2)[0] !== "Z";
  } catch {
    return false;
  }
}
