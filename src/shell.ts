// The bridge to the native side, installed by the window shell before the page
// runs. Every call resolves with the command's JSON result or rejects with one
// plain text (some engines wrap that text in an Error).
export interface QuorvelShell {
  invoke(command: string, args: Record<string, unknown>): Promise<unknown>;
}

declare global {
  interface Window {
    quorvelShell: QuorvelShell;
  }
}
