import {describe, expect, it} from 'vitest';

import {errorText, isExpiredSession} from '../../src/errors';

describe('errorText', () => {
  it.each<[string, unknown, string]>([
    ['status, code and message', '401:unauthorized:Wrong code', 'Wrong code'],
    ['colons inside the message are kept', '7:x:y:z', 'y:z'],
    ['an empty message', '401:unauthorized:', ''],
    ['only two parts', '12:a', '12:a'],
    ['a first part that is not all digits', 'a1:b:c', 'a1:b:c'],
    ['an empty first part', ':b:c', ':b:c'],
    ['a first part with a sign', '-1:b:c', '-1:b:c'],
    ['a first part with a space', ' 401:b:c', ' 401:b:c'],
    [
      'the 404 text of the proxy',
      '404:invalid:Desktop API is not available on this server yet (404).',
      'Desktop API is not available on this server yet (404).',
    ],
    [
      'a client error holding an address',
      'error sending request for url (https://app.quorvel.test/api/desktop/v1/auth/login)',
      'error sending request for url (https://app.quorvel.test/api/desktop/v1/auth/login)',
    ],
    [
      'an invalid-argument text',
      'invalid args `token` for command `save_session`: command save_session missing required key token',
      'invalid args `token` for command `save_session`: command save_session missing required key token',
    ],
    ['an empty text', '', ''],
    ['an Error carrying an ApiErrorText', new Error('500:error:Request failed'), 'Request failed'],
    [
      'an Error carrying another text', new Error('unsupported method: HEAD'),
      'unsupported method: HEAD'
    ],
    ['an Error without a message', new Error(''), ''],
    ['undefined', undefined, 'Something went wrong.'],
    ['null', null, 'Something went wrong.'],
    ['a number', 401, 'Something went wrong.'],
    ['a plain object with a message', {message: '500:error:x'}, 'Something went wrong.'],
  ])('%s', (_name, rejection, shown) => {
    expect(errorText(rejection)).toBe(shown);
  });
});

describe('isExpiredSession', () => {
  it.each<[unknown, boolean]>([
    ['401:error:Session expired', true],
    ['401:invalid:Could not read the server response.', true],
    ['403:unauthorized:Token revoked', true],
    ['200:unauthorized:', true],
    [new Error('401:x:y'), true],
    ['500:error:Request failed', false],
    ['4010:error:x', false],
    ['unauthorized:401:', false],
    ['error sending request for url (https://x.test/401:unauthorized)', false],
    [{message: '401:x:y'}, false],
    [undefined, false],
  ])('%j → %s', (rejection, expired) => {
    expect(isExpiredSession(rejection)).toBe(expired);
  });
});
