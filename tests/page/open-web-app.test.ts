import {describe, expect, it} from 'vitest';
import {WEBVIEW_URL, byId, click, errorShown, isShown, openPage, rejects, type Script, visiblePanel,} from './fixture';

const SESSION = {
  token: 'tok-saved',
  email: 'ann@example.com'
};

/** Starts with a saved session whose opening fails the given way. */
const failingOpen =
    (reason: unknown, where: 'session/webview'|'open_quorvel' = 'session/webview'): Script =>
        where === 'session/webview' ?
    {session: SESSION, api: {'session/webview': rejects(reason)}} :
    {session: SESSION, commands: {open_quorvel: rejects(reason)}};

describe('opening the web app', () => {
  it.each<[string, Script]>([
    ['session/webview answers 401', failingOpen('401:error:Session expired')],
    [
      'session/webview answers 401 with no JSON',
      failingOpen('401:invalid:Could not read the server response.')
    ],
    ['session/webview answers code unauthorized', failingOpen('403:unauthorized:Token revoked')],
    ['open_quorvel rejects with 401', failingOpen(new Error('401:unauthorized:'), 'open_quorvel')],
  ])('treats %s as an expired session', async (_name, script) => {
    const {shell} = await openPage(script);
    expect(shell.callsOf('clear_session')).toHaveLength(1);
    expect(shell.session).toBeNull();
    expect(visiblePanel()).toBe('home');
    expect(errorShown('email-error')).toBe('Session expired. Sign in again.');
    expect(document.activeElement).not.toBe(byId('email-input'));
  });

  it.each<[string, Script, string]>([
    ['a service failure', failingOpen('500:error:Request failed'), 'Request failed'],
    [
      'a 404 page',
      failingOpen('404:invalid:Desktop API is not available on this server yet (404).'),
      'Desktop API is not available on this server yet (404).'
    ],
    [
      'a network failure',
      failingOpen(
          'error sending request for url (https://app.quorvel.test/api/desktop/v1/session/webview)'),
      'error sending request for url (https://app.quorvel.test/api/desktop/v1/session/webview)'
    ],
    [
      'open_quorvel refusing the address',
      failingOpen(
          'invalid args `url` for command `open_quorvel`: invalid type: null, expected a string',
          'open_quorvel'),
      'invalid args `url` for command `open_quorvel`: invalid type: null, expected a string'
    ],
    ['a non-text rejection', failingOpen(undefined), 'Something went wrong.'],
  ])('offers Try again and Sign out after %s', async (_name, script, shown) => {
    const {shell} = await openPage(script);
    expect(visiblePanel()).toBe('enter');
    expect(byId('enter-status').textContent).toBe('Couldn’t open Quorvel');
    expect(errorShown('enter-error')).toBe(shown);
    expect(isShown('enter-retry')).toBe(true);
    expect(isShown('enter-signout')).toBe(true);
    expect(shell.session).toEqual(SESSION);
  });

  it('does not leave the user without a control when the expired session cannot be removed',
     async () => {
       const {shell} = await openPage({
         ...failingOpen('401:unauthorized:Expired'),
         commands: {clear_session: rejects('Permission denied (os error 13)')},
       });
       expect(shell.callsOf('clear_session')).toHaveLength(1);
       expect(visiblePanel()).toBe('enter');
       expect(byId('enter-status').textContent).toBe('Couldn’t open Quorvel');
       expect(errorShown('enter-error')).toBe('Permission denied (os error 13)');
       expect(isShown('enter-retry')).toBe(true);
       expect(isShown('enter-signout')).toBe(true);
     });
});

describe('Try again', () => {
  it('opens again with the saved session, hiding the old failure first', async () => {
    let attempt = 0;
    const {shell} = await openPage({
      session: SESSION,
      api: {
        'session/webview': () =>
            (++attempt === 1 ? rejects('503:busy:Try later') : {url: WEBVIEW_URL})
      },
    });
    expect(errorShown('enter-error')).toBe('Try later');
    await click('enter-retry');
    expect(shell.requests('session/webview')).toHaveLength(2);
    expect(shell.requests('session/webview')[1].token).toBe('tok-saved');
    expect(shell.callsOf('open_quorvel')).toEqual([
      {command: 'open_quorvel', args: {url: WEBVIEW_URL}}
    ]);
    expect(byId('enter-status').textContent).toBe('Opening your sprint…');
    expect(errorShown('enter-error')).toBeNull();
    expect(isShown('enter-retry')).toBe(false);
    expect(isShown('enter-signout')).toBe(false);
  });

  it('shows the e-mail form without a message when no session is saved any more', async () => {
    const {shell} = await openPage(failingOpen('500:error:Request failed'));
    shell.session = null;
    const focused = document.activeElement;
    await click('enter-retry');
    expect(visiblePanel()).toBe('home');
    expect(errorShown('email-error')).toBeNull();
    expect(document.activeElement).toBe(focused);
    expect(shell.requests('session/webview')).toHaveLength(1);
  });

  it('stays where it is when the session cannot be read', async () => {
    const {shell} = await openPage(failingOpen('500:error:Request failed'));
    shell.answerWith('get_session', rejects('Is a directory (os error 21)'));
    shell.calls.length = 0;
    await click('enter-retry');
    expect(shell.calls.map((call) => call.command)).toEqual(['get_session']);
    expect(visiblePanel()).toBe('enter');
    expect(errorShown('enter-error')).toBe('Request failed');
  });
});

describe('Sign out', () => {
  it('tells the service, clears the session and shows the e-mail form', async () => {
    const {shell} = await openPage(failingOpen('500:error:Request failed'));
    shell.calls.length = 0;
    await click('enter-signout');
    expect(shell.calls.map((call) => call.command)).toEqual([
      'get_session', 'api_fetch', 'clear_session'
    ]);
    expect(shell.requests('auth/logout')).toEqual([
      {
        apiUrl: expect.any(String),
        path: 'auth/logout',
        method: 'POST',
        body: null,
        token: 'tok-saved'
      },
    ]);
    expect(shell.session).toBeNull();
    expect(visiblePanel()).toBe('home');
    expect(document.activeElement).toBe(byId('email-input'));
  });

  it('clears the session locally when the service cannot be told', async () => {
    const {shell} = await openPage({
      ...failingOpen('500:error:Request failed'),
      api: {
        'session/webview': rejects('500:error:Request failed'),
        'auth/logout': rejects('error sending request')
      },
    });
    await click('enter-signout');
    expect(shell.requests('auth/logout')).toHaveLength(1);
    expect(shell.session).toBeNull();
    expect(visiblePanel()).toBe('home');
  });

  it('sends no logout without a saved session but still clears the store', async () => {
    const {shell} = await openPage(failingOpen('500:error:Request failed'));
    shell.session = null;
    shell.calls.length = 0;
    await click('enter-signout');
    expect(shell.calls.map((call) => call.command)).toEqual(['get_session', 'clear_session']);
    expect(visiblePanel()).toBe('home');
    expect(document.activeElement).toBe(byId('email-input'));
  });

  it.each(['get_session', 'clear_session'])('stays where it is when %s fails', async (command) => {
    const {shell} = await openPage(failingOpen('500:error:Request failed'));
    shell.answerWith(command, rejects('Read-only file system (os error 30)'));
    await click('enter-signout');
    expect(visiblePanel()).toBe('enter');
    expect(isShown('enter-signout')).toBe(true);
    expect(shell.session).toEqual(SESSION);
  });
});
