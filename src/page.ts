import {resolveAddress} from './address';
import {keepCodeDigits, pasteIntoCodeField} from './code-field';
import {clearError, findElements, showError, showPanel, type PanelName} from './dom';
import {errorText, isExpiredSession} from './errors';
import type {QuorvelShell} from './shell';
import {addWebFonts} from './web-fonts';

export interface BuildSettings {
  appUrl?: string;
  apiUrl?: string;
}

interface PageConfig {
  appUrl: string;
  apiUrl: string;
  version: string;
  platform: string;
}

type Payload = Record<string, unknown>|null|undefined;

const RESEND_COOLDOWN_MS = 1600;

// How long the start may take before the page shows where it is ("Starting…",
// "Opening your sprint…"). A start that goes on to the web app sooner never
// lays the page out.
const QUIET_START_MS = 150;

function nonEmptyText(value: unknown): string|undefined {
  return typeof value === 'string' && value !== '' ? value : undefined;
}

function savedToken(session: unknown): string|undefined {
  return nonEmptyText((session as Payload)?.token);
}

// Wires the sign-in page to the native side and runs the start sequence. The
// returned promise settles when the start sequence is over; it never rejects.
export function startPage(
    doc: Document,
    shell: QuorvelShell,
    settings: BuildSettings,
    ): Promise<void> {
  const el = findElements(doc);
  let pageConfig: PageConfig|undefined;
  let pendingEmail = '';

  const invoke = (command: string, args: Record<string, unknown> = {}) =>
      shell.invoke(command, args);

  // The document is loaded with its content out of the layout. A start that
  // goes straight on to the web app shows nothing of this page, and laying it
  // out would hold up the web app's load in the same web process: its first
  // text has the fonts matched. So the content comes in once the start stays
  // on this page, or once it has taken long enough for the user to want to
  // know where it is; its web fonts are asked for then.
  const unveil = () => {
    clearTimeout(quietStart);
    el.app.classList.remove('is-held');
    addWebFonts(doc);
  };
  const quietStart = setTimeout(unveil, QUIET_START_MS);
  // A panel that waits on the user brings the content in at once: its field
  // takes the focus, which content out of the layout cannot.
  const show = (name: PanelName) => {
    showPanel(doc, name);
    if (name === 'home' || name === 'code') unveil();
  };

  const apiCall = (
      path: string,
      method = 'GET',
      body: unknown = null,
      token: string|null = null,
      ): Promise<Payload> => invoke('api_fetch', {
                               args: {apiUrl: pageConfig?.apiUrl, path, method, body, token},
                             }) as Promise<Payload>;

  // Says whether the start must stop because the service demands an update.
  // Any failure here lets the start go on: an unreachable update check must
  // never lock the user out.
  async function checkRequiredUpdate(config: PageConfig): Promise<boolean> {
    try {
      const info = (await invoke('check_update', {
                     apiUrl: config.apiUrl,
                     platform: config.platform,
                     current: config.version,
                   })) as Payload;
      if (!(info?.update_available && info.url && info.mandatory)) return false;
      await invoke('open_external', {url: info.url});
      el.bootStatus.textContent = `Update required · ${String(info.version ?? '')}`;
      return true;
    } catch {
      return false;
    }
  }

  // Resolves to true when the web app is on its way in this page's place.
  async function boot(): Promise<boolean> {
    show('boot');
    el.bootStatus.textContent = 'Starting…';
    try {
      const config = (await invoke('get_config')) as PageConfig;
      pageConfig = {
        appUrl: resolveAddress(settings.appUrl, config.appUrl),
        apiUrl: resolveAddress(settings.apiUrl, config.apiUrl),
        version: config.version,
        platform: config.platform,
      };
      if (await checkRequiredUpdate(pageConfig)) return false;
    } catch {
      // Without the configuration there is no service to talk to; the page
      // stays on "Starting…".
      return false;
    }
    let session: unknown;
    try {
      session = await invoke('get_session');
    } catch {
      // A saved session that cannot be read (a damaged file, say) is left as
      // it is, and the user is told instead of waiting on "Starting…" for
      // ever. Signing in again replaces it. The reader's message is not
      // shown: it may quote what the file holds.
      show('home');
      showError(el.emailError, 'The saved session could not be read. Sign in again.');
      el.emailInput.focus();
      return false;
    }
    const token = savedToken(session);
    if (token) return openWebApp(token);
    show('home');
    el.emailInput.focus();
    return false;
  }

  // Resolves to true when the web app is on its way in this page's place.
  async function openWebApp(token: string): Promise<boolean> {
    show('enter');
    el.enterRetry.classList.add('is-hidden');
    el.enterSignout.classList.add('is-hidden');
    clearError(el.enterError);
    el.enterStatus.textContent = 'Opening your sprint…';
    let failure: unknown;
    try {
      const payload = await apiCall('session/webview', 'POST', {next: '/'}, token);
      await invoke('open_quorvel', {url: payload?.url});
      return true;
    } catch (reason) {
      failure = reason;
    }
    if (isExpiredSession(failure)) {
      try {
        await invoke('clear_session');
        show('home');
        showError(el.emailError, 'Session expired. Sign in again.');
        return false;
      } catch (reason) {
        // The stale session could not be removed: offer the way out below
        // instead of leaving the user on a spinner text with no control.
        failure = reason;
      }
    }
    el.enterStatus.textContent = 'Couldn’t open Quorvel';
    showError(el.enterError, errorText(failure));
    el.enterRetry.classList.remove('is-hidden');
    el.enterSignout.classList.remove('is-hidden');
    return false;
  }

  el.emailForm.addEventListener('submit', async (event) => {
    event.preventDefault();
    clearError(el.emailError);
    const email = el.emailInput.value.trim().toLowerCase();
    if (!email.includes('@')) {
      showError(el.emailError, 'Enter an email address.');
      return;
    }
    el.emailSubmit.disabled = true;
    el.emailSubmit.textContent = 'Sending…';
    try {
      await apiCall('auth/login', 'POST', {email});
      pendingEmail = email;
      el.codeEmailLabel.textContent = email;
      el.codeInput.value = '';
      clearError(el.codeError);
      show('code');
      el.codeInput.focus();
    } catch (reason) {
      showError(el.emailError, errorText(reason));
    } finally {
      el.emailSubmit.disabled = false;
      el.emailSubmit.textContent = 'Continue';
    }
  });

  el.codeInput.addEventListener('input', () => {
    el.codeInput.value = keepCodeDigits(el.codeInput.value);
  });
  el.codeInput.addEventListener('paste', (event) => pasteIntoCodeField(el.codeInput, event));

  el.codeForm.addEventListener('submit', async (event) => {
    event.preventDefault();
    clearError(el.codeError);
    const code = el.codeInput.value.trim();
    if (!/^[0-9]{6}$/.test(code)) {
      showError(el.codeError, 'Enter the 6-digit code from your email.');
      return;
    }
    // The address this code was sent to; a later login for another address
    // must not relabel the session this check creates.
    const email = pendingEmail;
    el.codeSubmit.disabled = true;
    el.codeSubmit.textContent = 'Checking…';
    try {
      let token: string;
      try {
        const payload = await apiCall('auth/verify', 'POST', {
          email,
          code,
          name: 'Quorvel Desktop',
        });
        token = payload?.token as string;
        const user = payload?.user as Payload;
        await invoke('save_session', {token, email: nonEmptyText(user?.email) ?? email});
      } catch (reason) {
        showError(el.codeError, errorText(reason));
        return;
      }
      await openWebApp(token);
    } finally {
      el.codeSubmit.disabled = false;
      el.codeSubmit.textContent = 'Enter the sprint';
    }
  });

  el.codeResend.addEventListener('click', async () => {
    clearError(el.codeError);
    el.codeResend.disabled = true;
    try {
      await apiCall('auth/resend', 'POST', {email: pendingEmail});
    } catch (reason) {
      showError(el.codeError, errorText(reason));
      el.codeResend.disabled = false;
      return;
    }
    el.codeResend.textContent = 'Code sent';
    setTimeout(() => {
      el.codeResend.textContent = 'Send a new code';
      el.codeResend.disabled = false;
    }, RESEND_COOLDOWN_MS);
  });

  el.codeBack.addEventListener('click', () => {
    clearError(el.emailError);
    show('home');
    el.emailInput.focus();
  });

  el.enterRetry.addEventListener('click', async () => {
    let session: unknown;
    try {
      session = await invoke('get_session');
    } catch {
      return;
    }
    const token = savedToken(session);
    if (token)
      await openWebApp(token);
    else
      show('home');
  });

  el.enterSignout.addEventListener('click', async () => {
    try {
      const token = savedToken(await invoke('get_session'));
      if (token) {
        // Signing out locally must work even when the service cannot be told.
        await apiCall('auth/logout', 'POST', null, token).catch(() => undefined);
      }
      await invoke('clear_session');
    } catch {
      return;
    }
    show('home');
    el.emailInput.focus();
  });

  // While the web app loads, the page stays as it is; should that take long,
  // the timer shows "Opening your sprint…".
  return boot().then((leaving) => {
    if (!leaving) unveil();
  });
}
