// Whether a process still runs: it exists and is not a zombie waiting to be reaped.
import { readFileSync, readdirSync, readlinkSync } from "node:fs";

export function alive(pid) {
  try {
    const stat = readFileSync(`/proc/${pid}/stat`, "utf8");
    return stat.slice(stat.lastIndexOf(")") + 2)[0] !== "Z";
  } catch {
    return false;
  }
}

// Which of the processes pids holds the client end of a loopback TCP connection whose client
// port is clientPort, or undefined. Tests that run the program with the lock on the fixed
// devserver port still share the port with programs that other test files start, so a
// request is taken as ours only when it came from our own process.
export function loopbackClientOf(clientPort, pids) {
  const inode = socketInode(clientPort);
  if (inode === undefined) return undefined;
  return pids.find((pid) => {
    try {
      return readdirSync(`/proc/${pid}/fd`).some((fd) => {
        try {
          return readlinkSync(`/proc/${pid}/fd/${fd}`) === `socket:[${inode}]`;
        } catch {
          return false;
        }
      });
    } catch {
      return false;
    }
  });
}

function socketInode(localPort) {
  const hexPort = localPort.toString(16).toUpperCase().padStart(4, "0");
  for (const table of ["/proc/net/tcp", "/proc/net/tcp6"]) {
    for (const line of readFileSync(table, "utf8").split("\n").slice(1)) {
      const fields = line.trim().split(/\s+/);
      if (fields.length > 9 && fields[1].endsWith(`:${hexPort}`)) return fields[9];
    }
  }
  return undefined;
}
