// The application's key, which lets this page in. The address the application prints carries it after "#"
// ("http://3f9c….localhost:8080/#token=KEY"), which no browser sends to any server. The page takes it out of
// the address at once and shows it on each of its requests as "Authorization: Bearer KEY", never as a
// cookie: a cookie of a host goes to every port of it, while the storage of this origin (scheme, host and
// port) is this page's alone. Each start of the application names itself by a name of its own, so that this
// origin is one start's: nothing left in the browser by whatever served the port before (a worker, a cache,
// storage) sees this start's key.
//
// It is kept in the origin's localStorage rather than sessionStorage: every tab of the page shares it (a
// page opened in a new tab, or by the sign-in provider's way back, gets in). A key from an address is kept
// only once the host has taken it, so that an old printed address never replaces the key of this run.

const STORED_KEY = 'ftq-page-key';
const ADDRESS_FIELD = 'token';

// The key the address this page was opened at carried, until the host has taken or refused it.
let keyFromAddress = takeKeyFromAddress();

// An address with a key opened where the page already stands (the same path, only the part after "#" new) is
// no new page load: the page takes the key where it stands, and tells whoever waits for one.
const keyTakenListeners = [];
window.addEventListener('hashchange', () => {
  const key = takeKeyFromAddress();
  if (key === null) return;
  keyFromAddress = key;
  for (const listener of keyTakenListeners) listener();
});

// Calls `listener` whenever the page takes a key from an address opened where it stands.
export function whenKeyTaken(listener) {
  keyTakenListeners.push(listener);
}

// Takes the key out of the address's "#" part, leaving every other field there as it was
// ("#token=K&tokens=2" becomes "#tokens=2"). The address stays on this origin whatever its path holds.
function takeKeyFromAddress() {
  const fields = location.hash.slice(1).split('&');
  let key = null;
  const kept = fields.filter((field) => {
    if (field === '') return false;
    const [name, ...value] = field.split('=');
    if (safelyDecoded(name) !== ADDRESS_FIELD) return true;
    key ??= safelyDecoded(value.join('='));
    return false;
  });
  if (key === null) return null;
  const address = new URL(location.href);
  address.hash = kept.join('&');
  history.replaceState(history.state, '', address.href);
  return key;
}

function safelyDecoded(text) {
  try {
    return decodeURIComponent(text);
  } catch {
    return text;
  }
}

function storedKey() {
  try {
    return localStorage.getItem(STORED_KEY);
  } catch {
    return null; // storage refused (a browser's setting): only the address's key is there
  }
}

function keep(key) {
  try {
    if (localStorage.getItem(STORED_KEY) !== key) localStorage.setItem(STORED_KEY, key);
  } catch {
    // Storage refused: this page goes on with the key it holds.
  }
}

// The host refused the request for want of the key. `language` is the device's, which the host names so
// that the page can say what to do in it before any screen has come.
export class KeyMissing extends Error {
  constructor(language) {
    super('open the address the application printed');
    this.language = language || 'en';
  }
}

// A request to the host with the key. Throws KeyMissing when the host refuses it for want of the key.
// Cookies are never sent: nothing of the host reads them, and another program's cookies of odd shapes
// must not get in the way.
export async function keyedFetch(path, init = {}) {
  const fromAddress = keyFromAddress;
  const key = fromAddress ?? storedKey();
  const headers = new Headers(init.headers);
  if (key) headers.set('Authorization', `Bearer ${key}`);
  const response = await fetch(path, { ...init, headers, credentials: 'omit' });
  if (response.status === 401) {
    // The address's key is not this run's (an old printed address): the kept one, if any, is tried next.
    if (fromAddress !== null && keyFromAddress === fromAddress) keyFromAddress = null;
    const answer = await response.json().catch(() => ({}));
    throw new KeyMissing(answer.language);
  }
  if (fromAddress !== null && keyFromAddress === fromAddress) {
    keep(fromAddress);
    keyFromAddress = null;
  }
  return response;
}

// ----- The page for a person without the key -----

const NOTICE_WORDS = {
  en: {
    title: 'Open the address the application printed',
    text: 'This page does not have the application’s key. Open the address the application printed when it '
      + 'started: it carries the key after “#”. Each start of the application prints an address of its own.',
  },
  de: {
    title: 'Öffnen Sie die Adresse, die die App ausgegeben hat',
    text: 'Dieser Seite fehlt der Schlüssel der App. Öffnen Sie die Adresse, die die App beim Start ausgegeben hat: '
      + 'Sie trägt den Schlüssel nach „#“. Jeder Start der App gibt eine eigene Adresse aus.',
  },
};

// Its looks are the page's (notice.css): the page's policy runs no style written here.
let pageTitle = null; // the page's own title while the notice is shown

// Shows, in place of the page, what the person has to do: open the address the application printed, in
// the device's language (English, or German).
export function showKeyNotice(language) {
  const words = NOTICE_WORDS[(language || 'en').split('-')[0]] || NOTICE_WORDS.en;
  let notice = document.getElementById('key-notice');
  if (!notice) {
    notice = document.createElement('section');
    notice.id = 'key-notice';
    notice.setAttribute('role', 'alert');
    notice.append(document.createElement('h1'), document.createElement('p'));
    document.body.prepend(notice);
  }
  const [title, text] = notice.children;
  title.textContent = words.title;
  text.textContent = words.text;
  document.documentElement.lang = words === NOTICE_WORDS.de ? 'de' : 'en';
  pageTitle ??= document.title;
  document.title = words.title;
  document.body.dataset.keyNotice = 'shown';
}

// The host has taken the key after all (the address opened in another tab): the page comes back.
export function hideKeyNotice() {
  if (pageTitle !== null) document.title = pageTitle;
  pageTitle = null;
  document.getElementById('key-notice')?.remove();
  delete document.body.dataset.keyNotice;
}
