// Makes a recording script the desktop's default handler for some URL schemes, in this test's
// own XDG directories, so what the program hands to the default handler (through GIO) is
// written down instead of a browser or mail program starting.
import { chmodSync, existsSync, mkdirSync, readFileSync, writeFileSync } from "node:fs";
import path from "node:path";

// Makes the application described by `entry` (lines of its [Desktop Entry] group) the
// default handler of the schemes, as desktop file `${id}.desktop` in this test's own XDG
// directories. An entry with a "/" is a content type (text/plain), for file: addresses.
export function installDefaultHandler(id, entry, schemes) {
  const types = schemes.map((s) => (s.includes("/") ? s : `x-scheme-handler/${s}`));
  const applications = path.join(process.env.XDG_DATA_HOME, "applications");
  mkdirSync(applications, { recursive: true });
  writeFileSync(
    path.join(applications, `${id}.desktop`),
    [
      "[Desktop Entry]",
      "Type=Application",
      ...entry,
      `MimeType=${types.join(";")};`,
      "NoDisplay=true",
      "",
    ].join("\n"),
  );
  mkdirSync(process.env.XDG_CONFIG_HOME, { recursive: true });
  writeFileSync(
    path.join(process.env.XDG_CONFIG_HOME, "mimeapps.list"),
    ["[Default Applications]", ...types.map((type) => `${type}=${id}.desktop`), ""].join("\n"),
  );
}

export function installRecordingHandler(schemes) {
  const scratch = process.env.QUORVEL_E2E_SCRATCH;
  const record = path.join(scratch, "opened.txt");
  const script = path.join(scratch, "record.sh");
  writeFileSync(script, `#!/bin/sh\nfor a in "$@"; do printf '%s\\n' "$a" >> '${record}'; done\n`);
  chmodSync(script, 0o755);
  installDefaultHandler("quorvel-recorder", ["Name=Recorder", `Exec=${script} %u`], schemes);
  // The addresses the handler received so far, in order.
  return () => (existsSync(record) ? readFileSync(record, "utf8").split("\n").filter(Boolean) : []);
}
