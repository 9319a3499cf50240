import {afterEach, describe, expect, it, vi} from 'vitest';

import {startPage} from '../../src/page';

import {byId, CONFIG, deferred, FakeShell, loadDocument, openPage, rejects, settle, submit, type, visiblePanel, WEBVIEW_URL,} from './fixture';

const SESSION = {
  token: 'tok-saved',
  email: 'ann@example.com'
};

describe('start', () => {
  it('without a saved session asks for config, update and session, then shows the e-mail form',
     async () => {
       const {shell} = await openPage();
       expect(shell.calls).toEqual([
         {command: 'get_config', args: {}},
         {
           command: 'check_update',
           args: {apiUrl: CONFIG.apiUrl, platform: 'darwin-aarch64', current: '0.1.0'},
         },
         {command: 'get_session', args: {}},
       ]);
       expect(visiblePanel()).toBe('home');
       expect(document.activeElement).toBe(byId('email-input'));
     });

  it('with a saved session opens the web app without ever showing the e-mail form', async () => {
    loadDocument();
    // The home panel's class changes only if it is shown at some point.
    const home = document.querySelector('[data-panel="home"]')!;
    // Records are handed to the callback as the page runs, so they are collected there.
    const changes: MutationRecord[] = [];
    const observer = new MutationObserver((records) => changes.push(...records));
    observer.observe(home, {attributes: true, attributeFilter: ['class']});
    const shell = new FakeShell({session: SESSION});
    await startPage(document, shell, {});
    changes.push(...observer.takeRecords());
    observer.disconnect();
    expect(changes).toEqual([]);

    expect(visiblePanel()).toBe('enter');
    expect(byId('enter-status').textContent).toBe('Opening your sprint…');
    expect(shell.requests('session/webview')).toEqual([
      {
        apiUrl: CONFIG.apiUrl,
        path: 'session/webview',
        method: 'POST',
        body: {next: '/'},
        token: 'tok-saved'
      },
    ]);
    expect(shell.callsOf('open_quorvel')).toEqual([
      {command: 'open_quorvel', args: {url: WEBVIEW_URL}}
    ]);
  });

  it.each([
    ['no token member', {email: 'a@b.c'}],
    ['an empty token', {token: '', email: 'a@b.c'}],
    ['a token that is not a text', {token: 7, email: 'a@b.c'}],
  ])('treats a saved session with %s as none', async (_name, saved) => {
    const {shell} = await openPage({commands: {get_session: saved}});
    expect(visiblePanel()).toBe('home');
    expect(shell.callsOf('api_fetch')).toEqual([]);
  });

  it('stays on Starting… when get_config rejects', async () => {
    const {shell} = await openPage({
      commands: {get_config: rejects('No such file or directory (os error 2)')},
    });
    expect(shell.calls.map((call) => call.command)).toEqual(['get_config']);
    expect(visiblePanel()).toBe('boot');
    expect(byId('boot-status').textContent).toBe('Starting…');
  });

  it.each([
    ['a damaged file', 'invalid type: integer `123456`, expected a string at line 2 column 17'],
    ['an unreadable file', 'Permission denied (os error 13)'],
  ])('with %s as saved session says so on the e-mail form and touches nothing',
     async (_name, reason) => {
       const {shell} = await openPage({commands: {get_session: rejects(reason)}});
       expect(shell.calls.map((call) => call.command))
           .toEqual(['get_config', 'check_update', 'get_session']);
       expect(visiblePanel()).toBe('home');
       expect(byId('email-error').hidden).toBe(false);
       expect(byId('email-error').textContent)
           .toBe('The saved session could not be read. Sign in again.');
       expect(document.activeElement).toBe(byId('email-input'));
     });
});

describe('required update', () => {
  const offer = (answer: object) => ({commands: {check_update: answer}});

  it('opens the download page and stops when an update is mandatory', async () => {
    const url = 'https://app.quorvel.test/download';
    const {shell} = await openPage(
        offer({update_available: true, url, mandatory: true, version: '0.2.0'}),
    );
    expect(shell.callsOf('open_external')).toEqual([{command: 'open_external', args: {url}}]);
    expect(shell.callsOf('get_session')).toEqual([]);
    expect(visiblePanel()).toBe('boot');
    expect(byId('boot-status').textContent).toBe('Update required · 0.2.0');
  });

  it.each([
    [
      'mandatory with an empty url',
      offer({update_available: true, url: '', mandatory: true, version: '0.2.0'})
    ],
    [
      'available but not mandatory',
      offer({update_available: true, url: 'https://x.test/d', mandatory: false})
    ],
    [
      'mandatory but not available',
      offer({update_available: false, url: 'https://x.test/d', mandatory: true})
    ],
    ['no answer (null)', {commands: {check_update: null}}],
    [
      'a rejected check',
      {commands: {check_update: rejects('update check failed (503 Service Unavailable)')}}
    ],
    [
      'a rejected open_external',
      {
        commands: {
          check_update:
              {update_available: true, url: 'https://x.test/d', mandatory: true, version: '9'},
          open_external: rejects('Not allowed to open url https://x.test/d'),
        },
      },
    ],
  ])('goes on with the start when the update is %s', async (_name, script) => {
    const {shell} = await openPage(script);
    expect(shell.callsOf('get_session')).toHaveLength(1);
    expect(visiblePanel()).toBe('home');
    expect(byId('boot-status').textContent).toBe('Starting…');
  });
});

describe('service addresses', () => {
  // The API base the page uses shows in the update check and in every request.
  it.each<[string, string | undefined, string, string]>([
    [
      'no build setting', undefined, 'https://a.test/api/desktop/v1',
      'https://a.test/api/desktop/v1'
    ],
    [
      'no build setting, reported with a slash', undefined, 'https://a.test/api/',
      'https://a.test/api'
    ],
    ['an empty setting', '', 'https://a.test/api', 'https://a.test/api'],
    ['a setting of white space only', ' \t\n ', 'https://a.test/api', 'https://a.test/api'],
    [
      'a setting with spaces and a slash', '  https://b.test/api/desktop/v1/ ', 'https://a.test/x',
      'https://b.test/api/desktop/v1'
    ],
    [
      'a setting ending in two slashes', 'https://b.test/api//', 'https://a.test/x',
      'https://b.test/api/'
    ],
  ])('%s', async (_name, setting, reported, used) => {
    const {shell} = await openPage(
        {commands: {get_config: {...CONFIG, apiUrl: reported}}},
        {apiUrl: setting},
    );
    expect(shell.callsOf('check_update')[0].args.apiUrl).toBe(used);
    type('email-input', 'ann@example.com');
    await submit('email-form');
    expect(shell.requests('auth/login')[0].apiUrl).toBe(used);
  });
});

describe('missing elements', () => {
  const IDS = [
    'app',
    'boot-status',
    'email-form',
    'email-input',
    'email-error',
    'email-submit',
    'code-email-label',
    'code-form',
    'code-input',
    'code-error',
    'code-submit',
    'code-resend',
    'code-back',
    'enter-status',
    'enter-error',
    'enter-retry',
    'enter-signout',
  ];

  it.each(IDS)('stops at once with “Missing #%s” and calls nothing', (id) => {
    loadDocument();
    byId(id).remove();
    const shell = new FakeShell({});
    expect(() => startPage(document, shell, {})).toThrow(new Error(`Missing #${id}`));
    expect(shell.calls).toEqual([]);
  });
});

// The page's content is out of the layout until the start has something to
// show: a start that opens the web app never lays it out.
describe('content during the start', () => {
  const QUIET_START_MS = 150;
  const contentShown = () => !byId('app').classList.contains('is-held');
  // The web fonts' style sheet is in the head only once the page asks for it.
  const fontsAsked = () => document.head.querySelector('link[data-web-fonts]') !== null;

  afterEach(() => vi.useRealTimers());

  it('loads held', () => {
    loadDocument();
    expect(contentShown()).toBe(false);
  });

  it('stays held through a start that opens the web app, until the quiet time has passed',
     async () => {
       vi.useFakeTimers({toFake: ['setTimeout', 'clearTimeout']});
       const {shell} = await openPage({session: SESSION});
       expect(shell.callsOf('open_quorvel')).toHaveLength(1);
       expect(contentShown()).toBe(false);
       expect(fontsAsked()).toBe(false);
       // The web app is slow to come: the user sees where the start is.
       vi.advanceTimersByTime(QUIET_START_MS);
       expect(contentShown()).toBe(true);
       expect(fontsAsked()).toBe(true);
       expect(visiblePanel()).toBe('enter');
       expect(byId('enter-status').textContent).toBe('Opening your sprint…');
     });

  // Every start that stays on the page shows it as soon as it settles.
  it.each([
    ['no saved session', {}, 'home'],
    [
      'a mandatory update',
      {
        commands: {
          check_update:
              {update_available: true, url: 'https://x.test/d', mandatory: true, version: '2.0.0'},
        },
      },
      'boot',
    ],
    ['no configuration', {commands: {get_config: rejects('os error 2')}}, 'boot'],
    ['a damaged session file', {commands: {get_session: rejects('expected value')}}, 'home'],
    [
      'an expired session',
      {session: SESSION, api: {'session/webview': rejects('401:unauthorized:expired')}},
      'home',
    ],
    [
      'a failed web-view call',
      {session: SESSION, api: {'session/webview': rejects('connect failed')}},
      'enter',
    ],
    [
      'no address for the web app',
      {session: SESSION, commands: {open_quorvel: rejects('Invalid URL')}},
      'enter',
    ],
  ])('shows the content at once with %s', async (_name, script, panel) => {
    vi.useFakeTimers({toFake: ['setTimeout', 'clearTimeout']});
    await openPage(script);
    expect(visiblePanel()).toBe(panel);
    expect(contentShown()).toBe(true);
    expect(fontsAsked()).toBe(true);
  });

  it('shows "Starting…" once the quiet time has passed on a slow start', async () => {
    vi.useFakeTimers({toFake: ['setTimeout', 'clearTimeout']});
    loadDocument();
    const update = deferred();
    const shell = new FakeShell({commands: {check_update: update.promise}});
    const start = startPage(document, shell, {});
    await settle();
    vi.advanceTimersByTime(QUIET_START_MS - 1);
    expect(contentShown()).toBe(false);
    vi.advanceTimersByTime(1);
    expect(contentShown()).toBe(true);
    expect(visiblePanel()).toBe('boot');
    expect(byId('boot-status').textContent).toBe('Starting…');
    update.resolve({update_available: false});
    await start;
    expect(visiblePanel()).toBe('home');
  });

  it('shows the home panel before its field takes the focus', async () => {
    loadDocument();
    const shownWhenFocused: boolean[] = [];
    byId('email-input').addEventListener('focus', () => shownWhenFocused.push(contentShown()));
    await startPage(document, new FakeShell({}), {});
    expect(shownWhenFocused).toEqual([true]);
  });
});
