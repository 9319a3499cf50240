import {afterEach, describe, expect, it, vi} from 'vitest';

import {byId, click, CONFIG, deferred, errorShown, openPage, reachCodePanel, rejects, settle, submit, type, visiblePanel, WEBVIEW_URL,} from './fixture';

const button = (id: string) => byId<HTMLButtonElement>(id);
const input = (id: string) => byId<HTMLInputElement>(id);

describe('e-mail form', () => {
  it('sends the address trimmed and in lower case and moves to the code panel', async () => {
    const {shell} = await openPage();
    input('code-input').value = '999';
    await reachCodePanel('  Ann.Lee@Example.COM \t');

    expect(shell.requests('auth/login')).toEqual([
      {
        apiUrl: CONFIG.apiUrl,
        path: 'auth/login',
        method: 'POST',
        body: {email: 'ann.lee@example.com'},
        token: null
      },
    ]);
    expect(byId('code-email-label').textContent).toBe('ann.lee@example.com');
    expect(input('code-input').value).toBe('');
    expect(document.activeElement).toBe(input('code-input'));
    expect(button('email-submit').disabled).toBe(false);
    expect(button('email-submit').textContent).toBe('Continue');
  });

  it('disables Continue and reads Sending… while the request runs', async () => {
    const login = deferred();
    await openPage({api: {'auth/login': () => login.promise}});
    type('email-input', 'ann@example.com');
    await submit('email-form');
    expect(button('email-submit').disabled).toBe(true);
    expect(button('email-submit').textContent).toBe('Sending…');
    login.resolve(null);
    await settle();
    expect(button('email-submit').disabled).toBe(false);
    expect(button('email-submit').textContent).toBe('Continue');
  });

  it('asks for an address without @ and sends nothing', async () => {
    const {shell} = await openPage();
    type('email-input', 'ann.example.com');
    await submit('email-form');
    expect(errorShown('email-error')).toBe('Enter an email address.');
    expect(shell.callsOf('api_fetch')).toEqual([]);
  });

  it('leaves an empty or malformed address to the web view\'s own check', async () => {
    const {shell} = await openPage();
    for (const value of ['', 'not an address']) {
      type('email-input', value);
      byId<HTMLFormElement>('email-form').requestSubmit();
      await settle();
    }
    expect(shell.callsOf('api_fetch')).toEqual([]);
    expect(errorShown('email-error')).toBeNull();
  });

  it.each([
    [
      'an ApiErrorText', '422:invalid_email:That address can’t get mail: try another.',
      'That address can’t get mail: try another.'
    ],
    [
      'a client error',
      'error sending request for url (https://app.quorvel.test/api/desktop/v1/auth/login)',
      'error sending request for url (https://app.quorvel.test/api/desktop/v1/auth/login)'
    ],
    ['a non-text rejection', {reason: 1}, 'Something went wrong.'],
  ])('shows %s under the field and restores Continue', async (_name, reason, shown) => {
    await openPage({api: {'auth/login': rejects(reason)}});
    type('email-input', 'ann@example.com');
    await submit('email-form');
    expect(visiblePanel()).toBe('home');
    expect(errorShown('email-error')).toBe(shown);
    expect(button('email-submit').disabled).toBe(false);
    expect(button('email-submit').textContent).toBe('Continue');
  });

  it('shows service texts as text, never as markup', async () => {
    const hostile = '<img src=x onerror=alert(1)><b>bold</b>';
    await openPage({api: {'auth/login': rejects(`500:error:${hostile}`)}});
    type('email-input', 'ann@example.com');
    await submit('email-form');
    expect(errorShown('email-error')).toBe(hostile);
    expect(byId('email-error').children).toHaveLength(0);
  });

  it('clears an earlier error when the form is sent again', async () => {
    let attempt = 0;
    await openPage(
        {api: {'auth/login': () => (++attempt === 1 ? rejects('503:busy:Try later') : null)}});
    type('email-input', 'ann@example.com');
    await submit('email-form');
    expect(errorShown('email-error')).toBe('Try later');
    await submit('email-form');
    expect(errorShown('email-error')).toBeNull();
    expect(visiblePanel()).toBe('code');
  });
});

describe('code field', () => {
  it.each([
    ['12-34-56', '123456'],
    ['1234567', '123456'],
    [' 12 a3b4 ', '1234'],
    ['١٢٣٤٥٦', ''],
    ['', ''],
  ])('typing %j leaves %j', async (typed, kept) => {
    await openPage();
    type('code-input', typed);
    expect(input('code-input').value).toBe(kept);
  });

  const paste = (text: string) => {
    const event = new Event('paste', {bubbles: true, cancelable: true});
    Object.defineProperty(event, 'clipboardData', {value: {getData: () => text}});
    input('code-input').dispatchEvent(event);
    return event;
  };

  it.each([
    ['into an empty field', '', [0, 0], '12-34-56', '123456'],
    ['seven digits', '', [0, 0], '1234567', '123456'],
    ['over a selection', '129956', [2, 4], '3-4', '123456'],
    ['after typed digits', '12', [2, 2], ' 34 56 78', '123456'],
  ])('pasting %s keeps the digits in place', async (_name, before, [start, end], text, after) => {
    await openPage();
    const field = input('code-input');
    field.value = before;
    field.setSelectionRange(start, end);
    expect(paste(text).defaultPrevented).toBe(true);
    expect(field.value).toBe(after);
  });

  it('does not take a five-digit code past the web view\'s own check', async () => {
    const {shell} = await openPage();
    await reachCodePanel();
    type('code-input', '12345');
    byId<HTMLFormElement>('code-form').requestSubmit();
    await settle();
    expect(shell.requests('auth/verify')).toEqual([]);
    expect(errorShown('code-error')).toBeNull();
  });

  it.each(['12345', '12 456', ''])(
      'refuses %j itself when the web view\'s check is bypassed', async (code) => {
        const {shell} = await openPage();
        await reachCodePanel();
        input('code-input').value = code;
        await submit('code-form');
        expect(errorShown('code-error')).toBe('Enter the 6-digit code from your email.');
        expect(shell.requests('auth/verify')).toEqual([]);
      });
});

describe('code form', () => {
  it('verifies the code, saves the session and opens the web app', async () => {
    const {shell} = await openPage({
      api: {'auth/verify': {token: 'tok-1', user: {email: 'Ann@Corp.example'}}},
    });
    await reachCodePanel('ann@example.com');
    type('code-input', '123456');
    await submit('code-form');

    expect(shell.requests('auth/verify')).toEqual([
      {
        apiUrl: CONFIG.apiUrl,
        path: 'auth/verify',
        method: 'POST',
        body: {email: 'ann@example.com', code: '123456', name: 'Quorvel Desktop'},
        token: null,
      },
    ]);
    expect(shell.callsOf('save_session')).toEqual([
      {command: 'save_session', args: {token: 'tok-1', email: 'Ann@Corp.example'}},
    ]);
    expect(shell.requests('session/webview')[0].token).toBe('tok-1');
    expect(shell.callsOf('open_quorvel')).toEqual([
      {command: 'open_quorvel', args: {url: WEBVIEW_URL}}
    ]);
    expect(visiblePanel()).toBe('enter');
  });

  it.each([
    ['no user', {token: 't'}],
    ['a user without email', {token: 't', user: {}}],
    ['an empty email', {token: 't', user: {email: ''}}],
    ['a null user', {token: 't', user: null}],
  ])('saves the requested address when the answer has %s', async (_name, answer) => {
    const {shell} = await openPage({api: {'auth/verify': answer}});
    await reachCodePanel('bo@example.com');
    type('code-input', '000000');
    await submit('code-form');
    expect(shell.callsOf('save_session')[0].args).toEqual({token: 't', email: 'bo@example.com'});
  });

  it('reads Checking… while the code is checked and restores the button afterwards', async () => {
    const verify = deferred();
    await openPage({api: {'auth/verify': () => verify.promise}});
    await reachCodePanel();
    type('code-input', '123456');
    await submit('code-form');
    expect(button('code-submit').disabled).toBe(true);
    expect(button('code-submit').textContent).toBe('Checking…');
    verify.resolve({token: 't'});
    await settle();
    expect(button('code-submit').disabled).toBe(false);
    expect(button('code-submit').textContent).toBe('Enter the sprint');
  });

  // The expired-session rule is for opening the web app only: a wrong code is
  // answered 401 unauthorized too, and must keep the user on the code panel.
  it.each<[string, object, string]>([
    [
      'verify refused with 401 unauthorized',
      {api: {'auth/verify': rejects('401:unauthorized:That code is not valid.')}},
      'That code is not valid.'
    ],
    [
      'verify refused with a web page',
      {api: {'auth/verify': rejects('502:invalid:Server returned a web page instead of JSON.')}},
      'Server returned a web page instead of JSON.'
    ],
    [
      'save_session failing',
      {commands: {save_session: rejects('Permission denied (os error 13)')}},
      'Permission denied (os error 13)'
    ],
  ])('stays on the code panel with %s', async (_name, script, shown) => {
    const {shell} = await openPage(script);
    await reachCodePanel();
    type('code-input', '123456');
    await submit('code-form');
    expect(visiblePanel()).toBe('code');
    expect(errorShown('code-error')).toBe(shown);
    expect(shell.callsOf('clear_session')).toEqual([]);
    expect(shell.requests('session/webview')).toEqual([]);
    expect(button('code-submit').disabled).toBe(false);
    expect(button('code-submit').textContent).toBe('Enter the sprint');
  });

  it('still signs in when the check succeeds after Different email', async () => {
    const verify = deferred();
    const {shell} = await openPage({api: {'auth/verify': () => verify.promise}});
    await reachCodePanel('ann@example.com');
    type('code-input', '123456');
    await submit('code-form');
    await click('code-back');
    expect(visiblePanel()).toBe('home');

    verify.resolve({token: 'tok-late'});
    await settle();
    expect(shell.callsOf('save_session')[0].args)
        .toEqual({token: 'tok-late', email: 'ann@example.com'});
    expect(shell.callsOf('open_quorvel')).toHaveLength(1);
    expect(visiblePanel()).toBe('enter');
  });

  it('labels a late session with the address its code was sent to', async () => {
    const verify = deferred();
    const {shell} = await openPage({api: {'auth/verify': () => verify.promise}});
    await reachCodePanel('ann@example.com');
    type('code-input', '123456');
    await submit('code-form');
    await click('code-back');
    await reachCodePanel('bo@example.com');

    verify.resolve({token: 'tok-ann'});
    await settle();
    expect(shell.callsOf('save_session')[0].args)
        .toEqual({token: 'tok-ann', email: 'ann@example.com'});
  });
});

describe('Send a new code', () => {
  afterEach(() => {
    vi.useRealTimers();
  });

  it('asks for a new code, reads Code sent and stays disabled for 1600 ms', async () => {
    vi.useFakeTimers({toFake: ['setTimeout', 'clearTimeout']});
    const {shell} = await openPage();
    await reachCodePanel('ann@example.com');
    await click('code-resend');

    expect(shell.requests('auth/resend')).toEqual([
      {
        apiUrl: CONFIG.apiUrl,
        path: 'auth/resend',
        method: 'POST',
        body: {email: 'ann@example.com'},
        token: null
      },
    ]);
    expect(button('code-resend').textContent).toBe('Code sent');
    expect(button('code-resend').disabled).toBe(true);
    vi.advanceTimersByTime(1599);
    expect(button('code-resend').textContent).toBe('Code sent');
    expect(button('code-resend').disabled).toBe(true);
    vi.advanceTimersByTime(1);
    expect(button('code-resend').textContent).toBe('Send a new code');
    expect(button('code-resend').disabled).toBe(false);
  });

  it('is disabled while the request runs', async () => {
    const resend = deferred();
    await openPage({api: {'auth/resend': () => resend.promise}});
    await reachCodePanel();
    await click('code-resend');
    expect(button('code-resend').disabled).toBe(true);
    expect(button('code-resend').textContent).toBe('Send a new code');
    resend.reject('429:rate_limited:Wait a minute.');
    await settle();
    expect(button('code-resend').disabled).toBe(false);
  });

  it('shows a failure under the code field and is usable again at once', async () => {
    await openPage(
        {api: {'auth/resend': rejects('429:rate_limited:Wait a minute: too many codes.')}});
    await reachCodePanel();
    await click('code-resend');
    expect(errorShown('code-error')).toBe('Wait a minute: too many codes.');
    expect(button('code-resend').disabled).toBe(false);
    expect(button('code-resend').textContent).toBe('Send a new code');
  });

  it('clears an earlier code error before asking', async () => {
    await openPage({api: {'auth/verify': rejects('401:unauthorized:Wrong code')}});
    await reachCodePanel();
    type('code-input', '123456');
    await submit('code-form');
    expect(errorShown('code-error')).toBe('Wrong code');
    await click('code-resend');
    expect(errorShown('code-error')).toBeNull();
  });
});

describe('Different email', () => {
  it('goes back to the e-mail form with the address kept and its error cleared', async () => {
    const {shell} = await openPage();
    await reachCodePanel('ann@example.com');
    byId('email-error').hidden = false;
    byId('email-error').textContent = 'old';
    await click('code-back');

    expect(visiblePanel()).toBe('home');
    expect(input('email-input').value).toBe('ann@example.com');
    expect(errorShown('email-error')).toBeNull();
    expect(document.activeElement).toBe(input('email-input'));
    // The address of the last sent code still serves a resend.
    byId('code-resend').click();
    await settle();
    expect(shell.requests('auth/resend')[0].body).toEqual({email: 'ann@example.com'});
  });
});
