// The page's link to the host: the screens it follows (whole, or as the changes since one shown), the
// inputs it sends in the order the person made them, and the host's absence. Only this module knows which
// screen is shown and which run of the host showed it.
import { hideKeyNotice, KeyMissing, keyedFetch, showKeyNotice, whenKeyTaken } from './key.js';
import { forgetFault, setFault, setStatus } from './status.js';
import { pageWord } from './words.js';

// This page's name in its requests: what the application opens goes to the page the last input came from.
export const pageId = Math.random().toString(36).slice(2) + Date.now().toString(36);
const PAGE_HEADERS = { 'X-Page': pageId };

let shown = null; // {version, screen}
let hostInstance = null;
let showScreen = () => {}; // told each screen to show (see followTheHost)

// The run of the host the screen shown comes from: a restarted host counts its versions and requests anew.
export function hostRun() {
  return hostInstance;
}

export async function postJson(path, body, headers = {}) {
  const response = await keyedFetch(path, {
    method: 'POST',
    headers: { ...PAGE_HEADERS, ...headers, 'Content-Type': 'application/json' },
    body: JSON.stringify(body),
  });
  const reply = await response.json();
  if (!response.ok) throw new Error(reply.error || response.statusText);
  return reply;
}

// An input, answered with the screen after it. The page says which screen it shows, so that the answer
// brings only what changed since.
function postInput(event) {
  const showing = shown ? { 'X-Shown-Screen': `${hostInstance} ${shown.version}` } : {};
  return postJson('/api/input', event, showing);
}

// Inputs go one after the other, in the order the user made them.
let inputs = Promise.resolve();
export function send(event) {
  forgetFault();
  inputs = inputs.then(async () => {
    try {
      const reply = await postInput(event);
      takeAnswer(reply);
      return reply.result;
    } catch (error) {
      if (error instanceof KeyMissing) setHostAway(true, error);
      else if (!hostAway) setFault(pageWord('inputFailed', error.message));
      return null;
    }
  });
  return inputs;
}

// Calls `callback` once the inputs sent so far are answered (or failed).
export function afterInputs(callback) {
  inputs.finally(callback);
}

// Moves that come faster than the host answers them (scrolling, zooming, moving a map) send only the
// newest wanted one of each `key` once the inputs before it have gone; a fault is told with the page's
// words `faultWord`.
const newestInputs = new Map(); // key → the event waiting to go
export function sendNewest(key, event, faultWord) {
  const waiting = newestInputs.has(key);
  newestInputs.set(key, event);
  if (waiting) return;
  inputs = inputs.then(() => {
    const newest = newestInputs.get(key);
    newestInputs.delete(key);
    return postInput(newest)
      .then(takeAnswer)
      .catch((error) => setFault(pageWord(faultWord, error.message)));
  });
}

// The event of `key` waiting to go, if any: a move goes on from where the last wanted one ends.
export function newestWaiting(key) {
  return newestInputs.get(key);
}

// A screen from the host, whole or as the changes since a screen shown lately. A restarted host counts its
// versions anew, so its first screen is drawn whatever its number.
function take(reply) {
  if (reply.instance !== hostInstance) {
    hostInstance = reply.instance;
    shown = null;
    recentScreens.clear();
  }
  if (!reply.changes) {
    show(reply.version, reply.screen);
    return;
  }
  const base = recentScreens.get(reply.changes.base);
  if (base) show(reply.version, withChanges(base, reply.changes));
  else nextScreen().then(take, () => {}); // not kept: the whole screen instead
}

// The screen an input was answered with, which the other tabs are told of too: the host does not answer
// this page's waiting request with it again (see followTheHost).
function takeAnswer(reply) {
  take(reply);
  tellOtherTabs({ reply });
}

// The screens shown last, by version: an answer's changes apply to the one the input was sent from.
const recentScreens = new Map();
const RECENT_SCREENS = 8;

let shownOnce = false; // whether this page has shown a screen of any run of the host

function show(version, screen) {
  if (shown && version <= shown.version) return;
  shown = { version, screen };
  shownOnce = true;
  recentScreens.set(version, screen);
  for (const kept of recentScreens.keys()) if (kept <= version - RECENT_SCREENS) recentScreens.delete(kept);
  showScreen(version, screen);
}

// Shows the screen shown again, whole (when something the page itself draws into it has changed).
export function showAgain() {
  if (!shown) return;
  const again = shown;
  shown = null;
  show(again.version, again.screen);
}

// The screen `base` with the changes of an answer: each changed view (with its subviews) in place of the
// view of its id. Views that did not change stay the same objects, which lets the drawing skip them.
function withChanges(base, changes) {
  const replacements = new Map(changes.views.map((view) => [view.id, view]));
  const replaced = (view) => {
    const replacement = replacements.get(view.id);
    if (replacement) return replacement;
    let changed = false;
    const subviews = view.subviews.map((subview) => {
      const drawn = replaced(subview);
      if (drawn !== subview) changed = true;
      return drawn;
    });
    return changed ? { ...view, subviews } : view;
  };
  return { ...changes.screen, window: replaced(base.window) };
}

const WAIT_LIMIT_MS = 30_000; // the host answers a waiting page within 20 s
const CROWDED_PAUSE_MS = 1_000;
const RETRY_PAUSES_MS = [250, 500, 1_000, 2_000];

// The screen after the one shown (answered when the drawing changes, or unchanged after a while), or the
// screen now when none is shown.
async function nextScreen(signal) {
  const ending = new AbortController();
  const limit = setTimeout(() => ending.abort(), WAIT_LIMIT_MS);
  const end = () => ending.abort();
  signal?.addEventListener('abort', end);
  try {
    const after = shown ? '?after=' + shown.version : '';
    // The host serves its screens only to a page that shows its key (KeyMissing otherwise).
    const response = await keyedFetch('/api/screen' + after,
      { cache: 'no-store', headers: PAGE_HEADERS, signal: ending.signal });
    if (!response.ok) throw new Error(response.statusText);
    return await response.json();
  } finally {
    clearTimeout(limit);
    signal?.removeEventListener('abort', end);
  }
}

function pause(milliseconds, signal) {
  return new Promise((resolve) => {
    const timer = setTimeout(resolve, milliseconds);
    signal.addEventListener('abort', () => { clearTimeout(timer); resolve(); }, { once: true });
  });
}

// Follows the host until `signal` aborts, telling each screen (or the host's absence) to `tell`. A page
// the host answered early because too many pages wait asks again a little later.
async function follow(tell, signal) {
  let failures = 0;
  while (!signal.aborted) {
    try {
      const reply = await nextScreen(signal);
      failures = 0;
      tell({ reply });
      if (reply.crowdedOut) await pause(CROWDED_PAUSE_MS * (1 + Math.random()), signal);
    } catch (error) {
      if (signal.aborted) return;
      tell({ away: true, keyMissing: keyMissingOf(error) });
      await pause(RETRY_PAUSES_MS[Math.min(failures++, RETRY_PAUSES_MS.length - 1)], signal);
    }
  }
}

// What the host said of the key, to tell the other tabs: {language} when it was missing.
function keyMissingOf(error) {
  return error instanceof KeyMissing ? { language: error.language } : null;
}

function hear({ reply, away, keyMissing }) {
  if (away) {
    setHostAway(true, keyMissing);
  } else {
    setHostAway(false);
    take(reply);
  }
}

// While the host is away (ended, restarting, out of reach, or refusing a page without its key: a host
// started again has a new name and key, and refuses the pages of the earlier one) the page says so, dims the
// last screen and keeps asking; the host's next answer brings the screen back. A page that has shown no screen yet and has no key shows, in place of
// the device, what to open, in the device's language (which the host names with its refusal).
let hostAway = false;
function setHostAway(away, keyMissing = null) {
  if (away) setStatus(pageWord(keyMissing ? 'keyMissing' : 'notAnswering'));
  if (away && keyMissing && !shownOnce) showKeyNotice(keyMissing.language);
  if (!away) hideKeyNotice();
  if (away === hostAway) return;
  hostAway = away;
  document.body.dataset.host = away ? 'away' : 'here';
  if (!away) shown = null; // drawn anew, with its status line
}

// Opened by the sign-in provider's way back (/redirect?...), which a browser follows without the key, the
// page hands that address to the host with the key, and goes on as the page itself.
async function handOverTheWayBack() {
  const path = location.pathname;
  if (path !== '/redirect' && !path.startsWith('/redirect/')) return;
  try {
    await postJson('/api/incoming-address', { address: path + location.search });
  } catch (error) {
    if (error instanceof KeyMissing) setHostAway(true, keyMissingOf(error));
    else setFault(pageWord('inputFailed', error.message));
  }
  history.replaceState(null, '', new URL('/', location.href).href);
}

// The tabs of one browser share one waiting request: a browser opens only six connections to a host, and
// each waiting request holds one. The tab holding the lock follows the host and tells the others; when it
// closes, a waiting tab takes over. A tab coming into sight takes over at once, since the browser slows
// down the timers of hidden tabs. Without locks (pages of an address that is not this machine's) each tab
// follows alone. Each screen to show goes to `onScreen(version, screen)`.
const FOLLOWER_LOCK = 'screen-follower';
let tellOtherTabs = () => {};
export async function followTheHost(onScreen) {
  showScreen = onScreen;
  await handOverTheWayBack();
  if (!navigator.locks || !window.BroadcastChannel) {
    follow(hear, new AbortController().signal);
    return;
  }
  const channel = new BroadcastChannel('screen');
  channel.onmessage = ({ data }) => hear(data);
  tellOtherTabs = (message) => channel.postMessage(message);
  const tell = (message) => {
    hear(message);
    tellOtherTabs(message);
  };
  let following = false;
  const lead = async (steal) => {
    const taken = new AbortController();
    try {
      await navigator.locks.request(FOLLOWER_LOCK, { steal }, async () => {
        following = true;
        await follow(tell, taken.signal);
      });
    } catch {
      // another tab took over
    }
    following = false;
    taken.abort();
  };
  // A tab's first screen goes to the other tabs too: tabs refused for want of the key come back as soon as
  // the person has opened the printed address in one tab. So does the screen a key opened in this tab
  // brings at once.
  const askOnce = () => nextScreen().then((reply) => {
    hear({ reply });
    tellOtherTabs({ reply });
  }, (error) => hear({ away: true, keyMissing: keyMissingOf(error) }));
  askOnce();
  whenKeyTaken(askOnce);
  (async () => {
    for (let steal = !document.hidden; ; steal = false) await lead(steal);
  })();
  document.addEventListener('visibilitychange', () => {
    if (!document.hidden && !following) lead(true);
  });
}
