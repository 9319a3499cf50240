// A child process's output, handed on a whole line at a time as it arrives.
export function collectLines(stream, sink) {
  let partial = "";
  stream.setEncoding("utf8");
  stream.on("data", (chunk) => {
    partial += chunk;
    const lines = partial.split("\n");
    partial = lines.pop();
    lines.forEach(sink);
  });
  stream.on("end", () => {
    if (partial) sink(partial);
  });
}
