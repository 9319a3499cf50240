import './style.css';

import {startUnreachablePage} from './unreachable-page';

startUnreachablePage(document, () => window.location.reload());
