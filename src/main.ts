import './style.css';

import {startPage} from './page';

void startPage(document, window.quorvelShell, {
  appUrl: import.meta.env.VITE_QUORVEL_APP_URL,
  apiUrl: import.meta.env.VITE_QUORVEL_API_URL,
});
