// A page under test: the real index.html in jsdom, driven by the real script,
// with a stand-in for the native bridge that records every call and answers
// from a per-test script.
import pageHtml from '../../index.html?raw';
import {startPage, type BuildSettings} from '../../src/page';
import type {QuorvelShell} from '../../src/shell';

export const PAGE_HTML: string = pageHtml;

export const CONFIG = {
  appUrl: 'https://app.quorvel.test',
  apiUrl: 'https://app.quorvel.test/api/desktop/v1',
  version: '0.1.0',
  platform: 'darwin-aarch64',
};

export const WEBVIEW_URL = 'https://app.quorvel.test/desktop/enter?ticket=one-time';

/** What a working service answers, unless a test scripts otherwise. */
const DEFAULT_API: Record<string, unknown> = {
  'auth/login': {sent: true},
  'auth/verify': {token: 'tok-verified', user: {email: 'ann@example.com'}},
  'auth/resend': {sent: true},
  'auth/logout': null,
  'session/webview': {url: WEBVIEW_URL},
};

/** An answer that makes the call reject with `reason`. */
export class Rejection {
  constructor(readonly reason: unknown) {}
}
export const rejects = (reason: unknown) => new Rejection(reason);

/** A value, a Rejection, or a function of the decoded arguments. */
export type Answer = unknown;

export interface Script {
  /** Answers by command name; these win over the built-in session store. */
  commands?: Record<string, Answer>;
  /** Answers of `api_fetch` by request path. */
  api?: Record<string, Answer>;
  /** The session store's content when the page starts. */
  session?: {token: string; email: string}|null;
}

export interface Call {
  command: string;
  args: Record<string, any>;
}

/** A promise the test settles by hand, for answers that arrive late. */
export function deferred<T = unknown>() {
  let resolve!: (value: T) => void;
  let reject!: (reason: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return {promise, resolve, reject};
}

export class FakeShell implements QuorvelShell {
  readonly calls: Call[] = [];
  session: {token: string; email: string}|null;

  constructor(private readonly script: Script) { this.session = script.session ?? null; }

  invoke(command: string, args: Record<string, unknown>): Promise<unknown> {
    // Arguments cross the bridge as JSON: members holding undefined vanish,
    // exactly as they would on the way to the native side.
    const decoded = JSON.parse(JSON.stringify(args)) as Record<string, any>;
    this.calls.push({command, args: decoded});
    try {
      return this.settle(this.pick(command, decoded), decoded);
    } catch (reason) {
      return Promise.reject(reason);
    }
  }

  /** From now on, answers `command` with `answer`. */
  answerWith(command: string, answer: Answer): void {
    this.script.commands = {...this.script.commands, [command]: answer};
  }

  /** The calls of one command, in order. */
  callsOf(command: string): Call[] { return this.calls.filter((call) => call.command === command); }

  /** The `args` records of the api_fetch calls for one path. */
  requests(path: string): Record<string, any>[] {
    return this.callsOf('api_fetch')
        .map((call) => call.args.args)
        .filter((args) => args.path === path);
  }

  private pick(command: string, args: Record<string, any>): Answer {
    const commands = this.script.commands ?? {};
    if (command in commands) return commands[command];
    switch (command) {
      case 'get_config':
        return CONFIG;
      case 'check_update':
        return {update_available: false};
      case 'get_session':
        return this.session;
      case 'save_session':
        this.session = {token: args.token, email: args.email};
        return null;
      case 'clear_session':
        this.session = null;
        return null;
      case 'open_quorvel':
      case 'open_external':
        return null;
      case 'api_fetch': {
        const api = {...DEFAULT_API, ...this.script.api};
        const path = args.args?.path as string;
        if (path in api) return api[path];
        return rejects(`404:invalid:no answer scripted for ${path}`);
      }
      default:
        return rejects(`Command ${command} not found`);
    }
  }

  private async settle(answer: Answer, args: Record<string, any>): Promise<unknown> {
    const value = typeof answer === 'function' ? await answer(args) : await answer;
    if (value instanceof Rejection) throw value.reason;
    // Results cross the bridge as JSON too.
    return value === undefined ? null : JSON.parse(JSON.stringify(value));
  }
}

/** Lets every pending promise chain of the page run to its end. */
export function settle(): Promise<void> { return new Promise((resolve) => setImmediate(resolve)); }

export function loadDocument(html = PAGE_HTML): void {
  const parsed = new DOMParser().parseFromString(html, 'text/html');
  document.replaceChild(
      document.importNode(parsed.documentElement, true), document.documentElement);
}

export const byId = <T extends HTMLElement = HTMLElement>(id: string) =>
    document.getElementById(id) as T;

/** The panel that is shown, or a list when the page shows more or fewer than one. */
export function visiblePanel(): string|string[] {
  const shown = [...document.querySelectorAll<HTMLElement>('[data-panel]')]
                    .filter((panel) => !panel.classList.contains('is-hidden'))
                    .map((panel) => panel.dataset.panel ?? '?');
  return shown.length === 1 ? shown[0] : shown;
}

/** The text of an error paragraph, or null while it is hidden. */
export function errorShown(id: string): string|null {
  const element = byId(id);
  return element.hidden ? null : element.textContent;
}

export function isShown(id: string): boolean { return !byId(id).classList.contains('is-hidden'); }

export interface Page {
  shell: FakeShell;
}

/** Loads the document, starts the script and waits for the start to end. */
export async function openPage(script: Script = {}, settings: BuildSettings = {}): Promise<Page> {
  loadDocument();
  const shell = new FakeShell(script);
  await startPage(document, shell, settings);
  await settle();
  return {shell};
}

export function type(id: string, value: string): void {
  const input = byId<HTMLInputElement>(id);
  input.value = value;
  input.dispatchEvent(new Event('input', {bubbles: true}));
}

/**
 * Submits a form the way the script sees it once the web view's own checks
 * have passed (or been bypassed), so the script's own checks can be reached.
 */
export async function submit(formId: string): Promise<void> {
  byId(formId).dispatchEvent(new Event('submit', {bubbles: true, cancelable: true}));
  await settle();
}

export async function click(id: string): Promise<void> {
  byId(id).click();
  await settle();
}

/** Signs in up to the code panel with the given address. */
export async function reachCodePanel(email = 'ann@example.com'): Promise<void> {
  type('email-input', email);
  await submit('email-form');
  if (visiblePanel() !== 'code') throw new Error(`code panel not reached: ${visiblePanel()}`);
}
