// Draws the application's live screen from /api/screen and sends touches and keys to /api/input. The
// server's view tree is the only truth: nothing typed appears here until the application has taken it.
'use strict';

const frame = document.getElementById('frame');
const device = document.getElementById('device');
const statusLine = document.getElementById('status');
const keyboard = document.getElementById('keyboard');
const dateEditor = document.getElementById('date-editor');
const dateInput = document.getElementById('date-input');

const SCROLLING_KINDS = new Set(['scrollView', 'tableView', 'collectionView', 'textView']);
const SWIPE_DISTANCE = 40; // points a stroke must cover to count as a swipe
const MOVE_SLOP = 6; // points a finger may move and still tap

let shown = null; // {version, screen}
let views = new Map(); // view id → its description, for the touches
// view id → { element, own (the description it was drawn from, without its subviews), subviews } of the
// screen shown: an answer redraws only the views whose own description changed.
let drawn = new Map();
let scale = 1;

// ----- Talking to the host -----

// This page's name in its requests: what the application opens goes to the page the last input came from.
const pageId = Math.random().toString(36).slice(2) + Date.now().toString(36);
const PAGE_HEADERS = { 'X-Page': pageId };

async function postJson(path, body, headers = {}) {
  const response = await fetch(path, {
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
function send(event) {
  heldFault = null;
  inputs = inputs.then(async () => {
    try {
      const reply = await postInput(event);
      takeAnswer(reply);
      return reply.result;
    } catch (error) {
      if (!hostAway) setFault(pageWord('inputFailed', error.message));
      return null;
    }
  });
  return inputs;
}

// A screen from the host, whole or as the changes since a screen shown lately. A restarted host counts its
// versions anew, so its first screen is drawn whatever its number.
let hostInstance = null;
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
    const response = await fetch('/api/screen' + after, { cache: 'no-store', headers: PAGE_HEADERS, signal: ending.signal });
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
      tell({ away: true });
      await pause(RETRY_PAUSES_MS[Math.min(failures++, RETRY_PAUSES_MS.length - 1)], signal);
    }
  }
}

function hear({ reply, away }) {
  if (away) {
    setHostAway(true);
  } else {
    setHostAway(false);
    take(reply);
  }
}

// While the host is away (ended, restarting, out of reach) the page says so, dims the last screen and
// keeps asking; the host's next answer brings the screen back.
let hostAway = false;
function setHostAway(away) {
  if (away === hostAway) return;
  hostAway = away;
  document.body.dataset.host = away ? 'away' : 'here';
  if (away) setStatus(pageWord('notAnswering'));
  else shown = null; // drawn anew, with its status line
}

// The tabs of one browser share one waiting request: a browser opens only six connections to a host, and
// each waiting request holds one. The tab holding the lock follows the host and tells the others; when it
// closes, a waiting tab takes over. A tab coming into sight takes over at once, since the browser slows
// down the timers of hidden tabs. Without locks (pages of an address that is not this machine's) each tab
// follows alone.
const FOLLOWER_LOCK = 'screen-follower';
let tellOtherTabs = () => {};
function followTheHost() {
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
  nextScreen().then((reply) => hear({ reply }), () => hear({ away: true }));
  (async () => {
    for (let steal = !document.hidden; ; steal = false) await lead(steal);
  })();
  document.addEventListener('visibilitychange', () => {
    if (!document.hidden && !following) lead(true);
  });
}

// A fault the person has to read (an input, a picture or an answer not taken) stays under the screen over
// the screens drawn after it, until their next input.
let heldFault = null;
function setFault(text) {
  heldFault = text;
  setStatus(text);
}

function setStatus(text, withLink) {
  statusLine.textContent = text;
  if (withLink) {
    const link = document.createElement('a');
    link.href = '/dev';
    link.textContent = pageWord('listOfScenes');
    statusLine.append(' ', link, '.');
  }
}

// ----- Drawing -----

function show(version, screen) {
  if (shown && version <= shown.version) return;
  shown = { version, screen };
  recentScreens.set(version, screen);
  for (const kept of recentScreens.keys()) if (kept <= version - RECENT_SCREENS) recentScreens.delete(kept);
  views = new Map();
  const [width, height] = screen.screen;
  device.style.width = width + 'px';
  device.style.height = height + 'px';
  fitToWindow();
  // The page's own words and numbers in what is drawn follow the device's language.
  followDeviceLanguage(screen);
  const before = drawn;
  drawn = new Map();
  placeSubviews(device, screen.window.subviews.map((view) => drawView(view, [0, 0], before)), [...device.children]);
  fitShrinkingTexts();
  device.dataset.idiom = screen.idiom;
  document.body.dataset.version = String(version);
  document.body.dataset.firstResponder = screen.firstResponder || '';
  if (heldFault) {
    setStatus(heldFault);
  } else if (screen.window.subviews.length === 0) {
    setStatus(pageWord('nothingOnScreen'), true);
  } else {
    setStatus(pageWord(screen.idiom === 'pad' ? 'tabletStatus' : 'phoneStatus', width, height));
  }
  followFirstResponder(screen.firstResponder);
  followBrowserRequests(screen.browser);
}

// Pages the application opens (legal pages in a new tab; a sign-in page in this one) and the Apple ID
// question of Sign in with Apple. Every open page is shown them; the page the last input came from takes
// them (any page, before the first input), and each page to open once: the host offers it for a while.
let askingForAppleID = false;
let opened = { instance: null, upTo: 0 }; // the number of the last page opened, by this run of the host
const forThisPage = (request) => !request.page || request.page === pageId;
let firstRequests = true;
function followBrowserRequests(browser) {
  if (!browser) return;
  // A page opened while the application is not in front (the way back from its settings page) brings it
  // to the front again.
  if (firstRequests && browser.active === false) postJson('/api/application/active', {}).catch(() => {});
  firstRequests = false;
  if (opened.instance !== hostInstance) opened = { instance: hostInstance, upTo: 0 };
  // The picture comes from the page the person took it from.
  if (forThisPage(browser)) answerPictureRequest(browser.cameraPicture);
  showOutbox(browser.outbox || []);
  followDeviceRequests(browser);
  for (const page of browser.pages) {
    if (page.id <= opened.upTo || !forThisPage(page)) continue;
    opened.upTo = page.id;
    if (page.target === '_self') window.location.assign(page.url);
    else window.open(page.url, '_blank', 'noopener');
  }
  if (browser.appleIDPrompt && !askingForAppleID && forThisPage(browser)) {
    askingForAppleID = true;
    // The question is asked after this drawing, so the screen behind it is already up to date.
    setTimeout(async () => {
      const email = window.prompt(pageWord('appleID'));
      try {
        await postJson('/api/apple-id', email ? { email } : { cancel: true });
      } catch (error) {
        setFault(pageWord('appleIDNotTaken', error.message));
      }
      askingForAppleID = false;
    }, 0);
  }
}

// Messages the mail composer left in the outbox, each a link that saves it as a file.
let shownOutbox = '';
function showOutbox(names) {
  const key = [pageWord('mailOutbox'), ...names].join('\n');
  if (key === shownOutbox) return;
  shownOutbox = key;
  const outbox = document.getElementById('outbox');
  outbox.replaceChildren();
  outbox.hidden = names.length === 0;
  if (names.length === 0) return;
  outbox.append(pageWord('mailOutbox'));
  for (const name of names) {
    const link = document.createElement('a');
    link.href = '/outbox/' + encodeURIComponent(name);
    link.download = name;
    link.textContent = name;
    outbox.append(link);
  }
}

function fitToWindow() {
  if (!shown) return;
  const [width, height] = shown.screen.screen;
  const room = [window.innerWidth - 40, window.innerHeight - 80];
  scale = Math.max(0.2, Math.min(room[0] / width, room[1] / height, 2));
  device.style.transform = `scale(${scale})`;
  frame.style.width = width * scale + 'px';
  frame.style.height = height * scale + 'px';
}
window.addEventListener('resize', fitToWindow);

function cssColor(hex) {
  return hex || 'transparent';
}

// Family, weight and slant from a face name such as "HelveticaNeue-BoldItalic".
function applyFont(element, font) {
  if (!font) return;
  const name = font.name || 'System';
  const face = name.includes('-') ? name.slice(name.indexOf('-') + 1) : '';
  const family = name === 'System' ? 'system-ui' : `"${name.split('-')[0]}"`;
  element.style.fontFamily = `${family}, "DejaVu Sans", sans-serif`;
  element.style.fontSize = font.size + 'px';
  let weight = 400;
  if (/Light|Thin/i.test(face)) weight = 300;
  if (/Medium/i.test(face)) weight = 500;
  if (/Semibold|Demi/i.test(face)) weight = 600;
  if (font.bold || /^Bold|-?Bold|Heavy|Black/i.test(face)) weight = 700;
  element.style.fontWeight = String(weight);
  if (font.italic || /Italic|Oblique/i.test(face)) element.style.fontStyle = 'italic';
}

const ALIGNMENTS = { left: 'flex-start', natural: 'flex-start', center: 'center', right: 'flex-end', justified: 'flex-start' };

// The attribute runs of a label: "textRun.<i>.location" and ".length" count UTF-16 units, as the page's
// strings do, so they slice the text directly.
function textRuns(view) {
  const runs = [];
  for (let i = 0; view[`textRun.${i}.length`] !== undefined; ++i) {
    runs.push({ location: view[`textRun.${i}.location`], length: view[`textRun.${i}.length`],
                font: view[`textRun.${i}.font`], color: view[`textRun.${i}.color`] });
  }
  return runs;
}

// The text into `span`: plain between the runs (sorted and disjoint), a span of its own for each run.
function fillText(span, value, runs) {
  const text = value == null ? '' : String(value);
  let at = 0;
  for (const run of runs) {
    if (run.location > at) span.append(text.slice(at, run.location));
    const part = document.createElement('span');
    part.className = 'run';
    part.textContent = text.slice(run.location, run.location + run.length);
    applyFont(part, run.font);
    if (run.color) part.style.color = cssColor(run.color);
    span.append(part);
    at = run.location + run.length;
  }
  if (at < text.length) span.append(text.slice(at));
}

// Labels that shrink their text to fit, drawn anew since the last fitting.
let shrinkingTexts = [];

// Whether the text of `box` fits: on one line within its width; wrapped, within its lines and with no word
// wider than a line.
function textFits(box) {
  const span = box.firstChild;
  const drawn = document.createRange();
  drawn.selectNodeContents(span);
  // Measured unrounded: a word a fraction of a point too wide is broken.
  const widthFits = () => drawn.getBoundingClientRect().width <= span.getBoundingClientRect().width + 0.01;
  if (!box.classList.contains('wrap')) return widthFits();
  // Words kept whole, and no blanks hanging past the end of a line.
  Object.assign(span.style, { overflowWrap: 'normal', whiteSpace: 'pre-line' });
  const fits = widthFits() && span.scrollHeight <= span.clientHeight + 1;
  Object.assign(span.style, { overflowWrap: '', whiteSpace: '' });
  return fits;
}

// A label that adjusts its font size to fit takes the largest size down to its minimum scale at which its
// text fits, as the device draws it; a text that fits at none keeps the smallest.
function fitShrinkingTexts() {
  for (const box of shrinkingTexts.splice(0)) {
    if (!box.isConnected || box.getClientRects().length === 0 || textFits(box)) continue;
    const full = parseFloat(box.style.fontSize);
    let fitting = full * Number(box.dataset.shrinkTo);
    let tooLarge = full;
    for (let step = 0; step < 8; ++step) {
      const size = (fitting + tooLarge) / 2;
      box.style.fontSize = size + 'px';
      if (textFits(box)) fitting = size;
      else tooLarge = size;
    }
    box.style.fontSize = fitting + 'px';
  }
}

// A text box filling the view: one line unless lines is 0 or more than 1.
function textBox(text, { font, color, alignment, lines = 1, underline = false, top = false, runs = [] }) {
  const box = document.createElement('div');
  box.className = 'text';
  const span = document.createElement('span');
  fillText(span, text, runs);
  box.append(span);
  applyFont(box, font);
  box.style.color = cssColor(color);
  box.style.justifyContent = ALIGNMENTS[alignment] || 'flex-start';
  box.style.textAlign = alignment === 'justified' ? 'justify' : alignment === 'natural' ? 'left' : alignment || 'left';
  if (lines !== 1) {
    box.classList.add('wrap');
    if (lines > 1) span.style.webkitLineClamp = String(lines);
  }
  if (top) box.classList.add('top');
  if (underline) span.style.textDecoration = 'underline';
  return box;
}

function imageElement(name, fit) {
  const image = document.createElement('img');
  image.src = '/images/' + encodeURIComponent(name);
  image.alt = '';
  image.draggable = false;
  image.style.objectFit = fit;
  image.addEventListener('error', () => (image.style.visibility = 'hidden'));
  return image;
}

const CONTENT_FITS = ['fill', 'contain', 'cover', 'none'];

// An image the application holds in memory (a photo), fetched by its address.
function memoryImageElement(url, fit) {
  const image = document.createElement('img');
  image.src = url;
  image.alt = '';
  image.draggable = false;
  image.style.objectFit = fit;
  return image;
}

// ----- The camera -----

// The person's camera lends the application its pictures: the live picture is shown in the camera
// preview, and a picture the application asks for is taken from it (or picked as a file when there is
// no camera) and sent to the host.
const camera = { stream: null, starting: false, failed: false, video: document.createElement('video'),
                 answered: null };
camera.video.muted = true;
camera.video.playsInline = true;
camera.video.className = 'camera-video';
// A video taken out of the page stops (also one moved to a new drawing of the preview): the camera shown
// again goes on live, or its shutter would take the picture it showed last.
function playCameraAgain() {
  if (camera.stream && camera.video.paused) camera.video.play().catch(() => {});
}
camera.video.addEventListener('pause', () => {
  if (camera.video.isConnected) playCameraAgain();
});

// The rear camera ("environment") when the device has one, else whichever it has, at the largest picture
// it offers: the device's photos are taken at its camera's full still size.
async function openRearCamera() {
  const rear = { facingMode: { ideal: 'environment' } };
  let stream;
  try {
    stream = await navigator.mediaDevices.getUserMedia({ video: { ...rear, width: { ideal: 4096 }, height: { ideal: 3072 } },
                                                         audio: false });
  } catch (error) {
    if (error.name !== 'OverconstrainedError') throw error;
    stream = await navigator.mediaDevices.getUserMedia({ video: rear, audio: false });
  }
  const [track] = stream.getVideoTracks();
  const largest = track?.getCapabilities?.();
  if (largest?.width?.max && largest?.height?.max) {
    await track.applyConstraints({ ...rear, width: { ideal: largest.width.max }, height: { ideal: largest.height.max } })
      .catch(() => {}); // the size it gave stays
  }
  return stream;
}

async function startCamera() {
  if (camera.stream || camera.starting || camera.failed) return;
  camera.starting = true;
  try {
    camera.stream = await openRearCamera();
    camera.video.srcObject = camera.stream;
    await camera.video.play();
    if (shown) { const again = shown; shown = null; show(again.version, again.screen); }
  } catch (error) {
    camera.failed = true;
    setFault(pageWord('cameraUnusable', error.message));
  }
  camera.starting = false;
}

function pictureFromCamera() {
  const canvas = document.createElement('canvas');
  canvas.width = camera.video.videoWidth;
  canvas.height = camera.video.videoHeight;
  canvas.getContext('2d').drawImage(camera.video, 0, 0);
  return new Promise((resolve) => canvas.toBlob(resolve, 'image/jpeg', 0.9));
}

function pictureFromFile() {
  return new Promise((resolve) => {
    const input = document.createElement('input');
    input.type = 'file';
    input.accept = 'image/jpeg';
    input.addEventListener('change', () => resolve(input.files[0] || null));
    input.addEventListener('cancel', () => resolve(null));
    input.click();
  });
}

async function answerPictureRequest(request) {
  if (camera.instance !== hostInstance) Object.assign(camera, { instance: hostInstance, answered: null });
  if (!request || request.id === camera.answered) return;
  camera.answered = request.id;
  const fromCamera = !request.filePicker && camera.stream && camera.video.videoWidth > 0;
  const picture = fromCamera ? await pictureFromCamera() : await pictureFromFile();
  const address = '/api/camera/picture?request=' + encodeURIComponent(request.id);
  const answerWith = (body, cancel) => fetch(address + (cancel ? '&cancel' : ''),
    { method: 'POST', headers: { 'Content-Type': 'image/jpeg' }, body });
  try {
    const response = await answerWith(picture || '', !picture);
    if (!response.ok) {
      const answer = await response.json().catch(() => ({}));
      throw new Error(answer.error || response.statusText);
    }
  } catch (error) {
    setFault(pageWord('pictureNotTaken', error.message));
    // The camera waits no longer, so its shutter takes the next picture.
    answerWith('', true).catch(() => {});
  }
}

// The kind's own content, drawn under the subviews.
const drawContent = {
  label(view, element) {
    const runs = textRuns(view);
    const box = textBox(view.text, {
      font: view.font, color: view.textColor, alignment: view.textAlignment, lines: view.numberOfLines,
      underline: view.underlineStyle > 0, runs,
    });
    if (view.adjustsFontSizeToFitWidth && view.minimumScaleFactor > 0 && runs.length === 0 && view.font) {
      box.dataset.shrinkTo = String(view.minimumScaleFactor);
      shrinkingTexts.push(box);
    }
    element.append(box);
  },
  button(view, element) {
    const box = textBox(view.title, { font: view.font, color: view.titleColor, alignment: 'center',
                                      underline: view.underlineStyle > 0,
                                      top: view.contentVerticalAlignment === 'top' });
    if (view.contentVerticalAlignment === 'bottom') box.style.alignItems = 'flex-end';
    const [left, top, right, bottom] = view.contentEdgeInsets || [0, 0, 0, 0];
    box.style.padding = `${top}px ${right}px ${bottom}px ${left}px`;
    if (view.image) box.prepend(imageElement(view.image, 'contain'));
    if (view.backgroundImage) {
      element.style.backgroundImage = `url("/images/${encodeURIComponent(view.backgroundImage)}")`;
      element.style.backgroundSize = '100% 100%';
    }
    element.append(box);
  },
  textField(view, element, screen) {
    const empty = view.text === '';
    const text = view.secureTextEntry ? '•'.repeat([...view.text].length) : view.text;
    const box = textBox(empty ? view.placeholder : text, { font: view.font, color: view.textColor,
                                                          alignment: view.textAlignment });
    box.style.padding = '0 4px';
    if (empty) box.firstChild.classList.add('placeholder');
    if (screen.firstResponder === view.id) addCaret(box, empty);
    element.append(box);
  },
  textView(view, element, screen) {
    const box = textBox(view.text, { font: view.font, color: view.textColor, alignment: view.textAlignment,
                                     lines: 0, top: true });
    const [x, y] = view.contentOffset || [0, 0];
    box.style.padding = '8px 5px';
    box.style.transform = `translate(${-x}px, ${-y}px)`;
    box.style.overflow = 'visible';
    if (screen.firstResponder === view.id) addCaret(box, false);
    element.append(box);
  },
  imageView(view, element) {
    const fit = CONTENT_FITS[view.contentMode] || 'fill';
    if (view.imageURL) element.append(memoryImageElement(view.imageURL, fit));
    else if (view.image) element.append(imageElement(view.image, fit));
  },
  cameraPreview(view, element) {
    const fit = view.videoGravity === 1 ? 'cover' : view.videoGravity === 2 ? 'fill' : 'contain';
    if (!view.running) return;
    if (view.source === 'testPattern') {
      element.append(memoryImageElement(view.imageURL, fit));
    } else if (view.source === 'browser' && camera.stream) {
      camera.video.style.objectFit = fit;
      element.append(camera.video);
      playCameraAgain();
    } else {
      element.append(textBox(pageWord(view.source === 'browser' ? 'startingCamera' : 'shutterPicksFile'),
                             { color: '#FFFFFFFF', alignment: 'center', font: { name: 'System', size: 17 } }));
    }
    if (view.source === 'browser') startCamera();
  },
  switch(view, element) {
    const track = document.createElement('div');
    track.className = 'switch-track';
    if (view.on) {
      element.classList.add('on');
      track.style.background = cssColor(view.onTintColor || '#34C759FF');
    }
    const knob = document.createElement('div');
    knob.className = 'switch-knob';
    track.append(knob);
    element.append(track);
    element.setAttribute('role', 'switch');
    element.setAttribute('aria-checked', String(view.on));
  },
  datePicker(view, element) {
    element.append(textBox(view.dateText, { color: view.textColor || '#000000FF', alignment: 'center',
                                            font: { name: 'System', size: 17 } }));
  },
  tableViewCell(view, element) {
    if (view.selected) element.style.backgroundColor = '#D1D1D6';
    const accessory = { 1: ['›', 'disclosure'], 2: ['✓', 'checkmark'] }[view.accessoryType];
    if (accessory) {
      const mark = document.createElement('div');
      mark.className = 'accessory ' + accessory[1];
      mark.textContent = accessory[0];
      if (accessory[1] === 'checkmark') mark.style.color = cssColor(view.tintColor);
      element.append(mark);
    }
  },
  progressOverlay(view, element) {
    const spinner = document.createElement('div');
    spinner.className = 'spinner';
    element.append(spinner);
  },
};

function addCaret(box, empty) {
  const caret = document.createElement('span');
  caret.className = 'caret';
  if (empty) box.prepend(caret);
  else box.append(caret);
}

// What a view's own drawing depends on: its description without its subviews, where its superview's
// bounds start, and whether it shows the caret. Null for a camera preview, whose drawing follows the camera.
function ownDrawing(view, origin) {
  if (view.kind === 'cameraPreview') return null;
  const caret = shown.screen.firstResponder === view.id;
  return JSON.stringify(view, (key, value) => (key === 'subviews' ? undefined : value)) + origin + caret;
}

// One view at its frame in its superview, whose bounds start at `origin` (a scroll view's offset). The
// element drawn for the screen before is kept when the view's own drawing is the same; its subviews are
// drawn the same way.
function drawView(view, origin, before) {
  views.set(view.id, view);
  const earlier = before.get(view.id);
  const place = String(origin);
  const caret = shown.screen.firstResponder === view.id;
  // The same description (an answer's changes left the view as it was) draws the same.
  const same = earlier?.view === view && earlier.place === place && earlier.caret === caret;
  const own = same ? earlier.own : ownDrawing(view, origin);
  const kept = own !== null && earlier?.own === own;
  const element = kept ? earlier.element : newViewElement(view, origin);
  const bounds = view.boundsOrigin || [0, 0];
  const subviews = view.subviews.map((subview) => drawView(subview, bounds, before));
  placeSubviews(element, subviews, kept ? earlier.subviews : null);
  drawn.set(view.id, { element, own, subviews, view, place, caret });
  return element;
}

// The subview elements after the view's own content, in order. `earlier` are those the element holds
// already (none for a new element); some of them may have moved to another view since.
function placeSubviews(element, subviews, earlier) {
  if (earlier && earlier.length === subviews.length && earlier.every((old, i) => old === subviews[i])) return;
  for (const old of earlier || []) if (old.parentNode === element) old.remove();
  element.append(...subviews);
}

// A view's element with its own drawing and no subviews.
function newViewElement(view, origin) {
  const element = document.createElement('div');
  element.className = 'view kind-' + view.kind;
  element.dataset.id = view.id;
  element.dataset.kind = view.kind;
  element.dataset.class = view.class;
  if (view.accessibilityIdentifier) element.dataset.accessibilityId = view.accessibilityIdentifier;
  if (view.storyboardId) element.dataset.storyboardId = view.storyboardId;
  const [x, y, width, height] = view.frame;
  Object.assign(element.style, {
    left: x - origin[0] + 'px', top: y - origin[1] + 'px', width: width + 'px', height: height + 'px',
  });
  if (view.transformScale) {
    // A zoomed view: drawn scaled about its top-left corner, its frame staying in unscaled points.
    element.style.transform = `scale(${view.transformScale})`;
    element.style.transformOrigin = '0 0';
  }
  if (view.hidden) element.style.display = 'none';
  if (view.alpha < 1) element.style.opacity = String(view.alpha);
  if (view.backgroundColor) element.style.backgroundColor = cssColor(view.backgroundColor);
  if (view['layer.borderWidth'] > 0) {
    // The layer's border is drawn inside its bounds, over its content: the subviews keep their places
    // (a CSS border would move them in by its width).
    const width = view['layer.borderWidth'];
    element.style.outline = `${width}px solid ${cssColor(view['layer.borderColor'])}`;
    element.style.outlineOffset = `${-width}px`;
  }
  if (view['layer.cornerRadius'] > 0) element.style.borderRadius = view['layer.cornerRadius'] + 'px';
  if (view.clipsToBounds || SCROLLING_KINDS.has(view.kind)) element.classList.add('clip');
  if (view.enabled === false) element.setAttribute('aria-disabled', 'true');

  for (let i = 0; view[`sublayer.${i}.frame`]; ++i) {
    const [lx, ly, lw, lh] = view[`sublayer.${i}.frame`];
    const layer = document.createElement('div');
    layer.className = 'sublayer';
    Object.assign(layer.style, { left: lx + 'px', top: ly + 'px', width: lw + 'px', height: lh + 'px',
                                 background: cssColor(view[`sublayer.${i}.color`]) });
    element.append(layer);
  }
  const content = drawContent[view.kind] || drawDeviceContent[view.kind];
  if (content) content(view, element, shown.screen);
  return element;
}

// ----- Keys -----

// While a field or text view of the application edits, the hidden text area takes the keys; it never
// shows them itself.
// A touch on a field gives the text area the keys at once, before the host has answered the tap: a screen
// described before that answer shows no field editing, and must not take away the keys typed meanwhile
// (they follow the tap to the host, which puts them into the field).
let fieldTouchesUnanswered = 0;

function followFirstResponder(id) {
  const view = id && views.get(id);
  if (!view) {
    if (document.activeElement === keyboard && fieldTouchesUnanswered === 0) keyboard.blur();
    return;
  }
  keyboard.inputMode = view.inputMode || 'text';
  const element = device.querySelector(`[data-id="${id}"]`);
  if (element) {
    const rect = element.getBoundingClientRect();
    keyboard.style.left = rect.left + 'px';
    keyboard.style.top = rect.top + 'px';
  }
  if (document.activeElement !== keyboard && !dateEditor.open) keyboard.focus({ preventScroll: true });
}

keyboard.addEventListener('keydown', (event) => {
  const keys = { Backspace: 'deleteBackward', Enter: 'return', Escape: 'dismissKeyboard' };
  if (event.isComposing) return;
  if (keys[event.key]) {
    event.preventDefault();
    send({ type: keys[event.key] });
  } else if (event.key === 'Tab') {
    event.preventDefault();
  }
});

keyboard.addEventListener('beforeinput', (event) => {
  if (event.inputType === 'insertCompositionText') return; // composing: the text comes at its end
  event.preventDefault();
  if (event.inputType === 'deleteContentBackward') {
    send({ type: 'deleteBackward' });
  } else if (event.inputType === 'insertLineBreak' || event.inputType === 'insertParagraph') {
    send({ type: 'return' });
  } else if (event.inputType.startsWith('insert')) {
    const text = event.data ?? event.dataTransfer?.getData('text/plain');
    if (text) send({ type: 'typeText', text });
  }
});

keyboard.addEventListener('compositionend', (event) => {
  keyboard.value = '';
  if (event.data) send({ type: 'typeText', text: event.data });
});

// ----- Touches -----

function devicePoint(event) {
  const rect = device.getBoundingClientRect();
  return [(event.clientX - rect.left) / scale, (event.clientY - rect.top) / scale];
}

// The descriptions of the view under an element and of its ancestors, innermost first.
function viewChain(element) {
  const chain = [];
  for (let node = element?.closest('[data-id]'); node && device.contains(node); node = node.parentElement?.closest('[data-id]')) {
    const view = views.get(node.dataset.id);
    if (view) chain.push(view);
  }
  return chain;
}

let touch = null;

device.addEventListener('pointerdown', (event) => {
  if (event.button !== 0) return;
  // A second finger on a map pinches it.
  if (touch) {
    if (touch.map && event.pointerId !== touch.id && beginMapTouch(touch.map, event)) {
      device.setPointerCapture(event.pointerId);
      touch.moved = true;
    }
    return;
  }
  // No focus moves on a touch of the screen: the text area keeps the keys while a field edits.
  event.preventDefault();
  device.setPointerCapture(event.pointerId);
  const chain = viewChain(document.elementFromPoint(event.clientX, event.clientY));
  const point = devicePoint(event);
  const scroller = chain.find((view) => SCROLLING_KINDS.has(view.kind) && view.scrollEnabled);
  touch = { id: event.pointerId, start: point, chain, scroller, moved: false, longPressed: false,
            startOffset: scroller ? [...(scroller.contentOffset || [0, 0])] : null };
  forgetMapFingers();
  const map = mapUnderTouch(chain);
  if (map && beginMapTouch(map, event)) touch.map = map;
  const press = chain.flatMap((view) => view.gestures).find((gesture) => gesture.kind === 'longPress');
  if (press) {
    touch.pressTimer = setTimeout(() => {
      if (!touch || touch.moved) return;
      touch.longPressed = true;
      send({ type: 'longPressBegan', point: touch.start });
    }, press.minimumPressDuration * 1000);
  }
  // A phone shows its keyboard only when the focus comes from the touch itself.
  if (chain[0] && (chain[0].kind === 'textField' || chain[0].kind === 'textView')) {
    keyboard.focus({ preventScroll: true });
    touch.onField = true;
    fieldTouchesUnanswered += 1;
  }
});

// The host has answered what a touch on a field sent (or it sent nothing): the screen now says whether the
// field edits.
function fieldTouchAnswered() {
  fieldTouchesUnanswered -= 1;
  if (shown) followFirstResponder(shown.screen.firstResponder);
}

device.addEventListener('pointermove', (event) => {
  if (!touch) return;
  if (touch.map && event.pointerId !== touch.id) {
    moveMapTouch(event);
    return;
  }
  if (event.pointerId !== touch.id) return;
  const [x, y] = devicePoint(event);
  const dx = x - touch.start[0];
  const dy = y - touch.start[1];
  if (!touch.moved && Math.hypot(dx, dy) < MOVE_SLOP) return;
  touch.moved = true;
  touch.last = [x, y];
  clearTimeout(touch.pressTimer);
  if (touch.map) moveMapTouch(event);
  if (touch.scroller) scrollTo(touch.scroller, [touch.startOffset[0] - dx, touch.startOffset[1] - dy]);
});

let lastMapTap = null; // {time, point} of the last tap on a map, for a double tap
const DOUBLE_TAP_MS = 300;

function endTouch(event, cancelled) {
  if (!touch) return;
  if (touch.map) endMapTouch(event);
  if (event.pointerId !== touch.id) return;
  const ended = touch;
  touch = null;
  clearTimeout(ended.pressTimer);
  if (ended.map && !ended.moved && !cancelled) {
    // A second tap close in time and place zooms in there; a single tap reaches the map as a tap.
    const now = performance.now();
    const again = lastMapTap && now - lastMapTap.time < DOUBLE_TAP_MS &&
      Math.hypot(ended.start[0] - lastMapTap.point[0], ended.start[1] - lastMapTap.point[1]) < 4 * MOVE_SLOP;
    lastMapTap = again ? null : { time: now, point: ended.start };
    if (again) {
      zoomMapAt(ended.map, event, 1);
      return;
    }
  }
  if (ended.map && ended.moved) return;
  if (ended.longPressed) {
    send({ type: 'longPressEnded' });
  } else if (ended.moved && !cancelled) {
    const direction = swipeDirection(ended);
    if (direction) send({ type: 'swipe', point: ended.start, direction });
  } else if (!ended.moved && !cancelled) {
    const target = ended.chain[0];
    if (target && target.kind === 'datePicker' && target.enabled !== false) editDate(target);
    else send({ type: 'tap', point: ended.start });
  }
  if (ended.onField) inputs.finally(fieldTouchAnswered);
}
// A stroke mostly along one axis and long enough, where a view under it takes swipes that way.
function swipeDirection(ended) {
  if (!ended.last) return null;
  const dx = ended.last[0] - ended.start[0];
  const dy = ended.last[1] - ended.start[1];
  let direction = null;
  if (Math.abs(dx) >= SWIPE_DISTANCE && Math.abs(dx) > 2 * Math.abs(dy)) direction = dx < 0 ? 'left' : 'right';
  if (Math.abs(dy) >= SWIPE_DISTANCE && Math.abs(dy) > 2 * Math.abs(dx)) direction = dy < 0 ? 'up' : 'down';
  const takes = ended.chain.flatMap((view) => view.gestures)
    .some((gesture) => gesture.kind === 'swipe' && gesture.directions.includes(direction));
  return takes ? direction : null;
}
device.addEventListener('pointerup', (event) => endTouch(event, false));
device.addEventListener('pointercancel', (event) => endTouch(event, true));

// Scrolls by the wheel or by dragging: only the newest wanted offset is sent once the previous has gone.
const wantedOffsets = new Map();
function scrollTo(view, offset) {
  const [, , width, height] = view.frame;
  const [contentWidth, contentHeight] = view.contentSize || [width, height];
  const clamped = [Math.max(0, Math.min(offset[0], contentWidth - width)),
                   Math.max(0, Math.min(offset[1], contentHeight - height))];
  const waiting = wantedOffsets.has(view.id);
  wantedOffsets.set(view.id, clamped);
  if (waiting) return;
  inputs = inputs.then(() => {
    const wanted = wantedOffsets.get(view.id);
    wantedOffsets.delete(view.id);
    return postInput({ type: 'scroll', view: view.id, offset: wanted })
      .then(takeAnswer)
      .catch((error) => setFault(pageWord('scrollingFailed', error.message)));
  });
}

device.addEventListener('wheel', (event) => {
  const chain = viewChain(document.elementFromPoint(event.clientX, event.clientY));
  const map = chain.find((view) => view.kind === 'mapView');
  if (map) {
    event.preventDefault();
    zoomMapAt(map, event, -event.deltaY / (event.ctrlKey ? 100 : 300));
    return;
  }
  const scroller = chain.find((view) => SCROLLING_KINDS.has(view.kind) && view.scrollEnabled);
  if (!scroller) return;
  event.preventDefault();
  // A pinch on a touchpad (or Ctrl with the wheel) zooms a scroll view that zooms.
  if (event.ctrlKey) {
    if (scroller.maximumZoomScale > scroller.minimumZoomScale) zoomBy(scroller, Math.exp(-event.deltaY / 200));
    return;
  }
  const base = wantedOffsets.get(scroller.id) || views.get(scroller.id).contentOffset || [0, 0];
  scrollTo(scroller, [base[0] + event.deltaX / scale, base[1] + event.deltaY / scale]);
}, { passive: false });

// Zooms by a factor of the scale last drawn or last asked for; the host keeps it within the limits.
const wantedScales = new Map();
function zoomBy(view, factor) {
  const base = wantedScales.get(view.id) || views.get(view.id).zoomScale || 1;
  const waiting = wantedScales.has(view.id);
  wantedScales.set(view.id, Math.max(view.minimumZoomScale, Math.min(view.maximumZoomScale, base * factor)));
  if (waiting) return;
  inputs = inputs.then(() => {
    const scale = wantedScales.get(view.id);
    wantedScales.delete(view.id);
    return postInput({ type: 'zoom', view: view.id, scale })
      .then(takeAnswer)
      .catch((error) => setFault(pageWord('zoomingFailed', error.message)));
  });
}

// ----- Date pickers -----

// A day is typed as the device's region writes it; a time in the browser's own field.
function editDate(picker) {
  const [date, time] = picker.dateValue.split('T');
  const typedDay = picker.dateMode === 'date';
  const types = { time: 'time', countDownTimer: 'time' };
  dateInput.type = typedDay ? 'text' : types[picker.dateMode] || 'datetime-local';
  dateInput.inputMode = typedDay ? 'numeric' : '';
  dateInput.value = typedDay ? regionDayText(date) : dateInput.type === 'time' ? time : picker.dateValue;
  dateInput.setCustomValidity('');
  document.getElementById('date-label').textContent = pageWord(dateInput.type === 'time' ? 'time' : 'date');
  dateEditor.dataset.picker = picker.id;
  dateEditor.returnValue = '';
  dateEditor.showModal();
  dateEditor.onclose = () => {
    if (dateEditor.returnValue !== 'done' || !dateInput.value) return;
    let value = dateInput.value;
    if (typedDay) value = `${isoDayFrom(value)}T${time}`;
    if (dateInput.type === 'time') value = `${date}T${value}`;
    send({ type: 'pickDate', view: picker.id, value: value.slice(0, 16) });
  };
}

// Done keeps the editor open while the typed text names no day, and says how the region writes one.
dateEditor.querySelector('form').addEventListener('submit', (event) => {
  if (event.submitter?.value !== 'done' || dateInput.type !== 'text' || isoDayFrom(dateInput.value)) return;
  event.preventDefault();
  dateInput.setCustomValidity(pageWord('notADay', regionDayText('2026-05-17')));
  dateInput.reportValidity();
});
dateInput.addEventListener('input', () => dateInput.setCustomValidity(''));

// The device turns when the device showing the page turns (a phone or tablet rotated, or a viewport the
// browser turns), and is then held as that one is. A page that never turns (a computer's) leaves the
// device as it started: a phone in landscape, a tablet upright.
const DEVICE_ORIENTATIONS = {
  'portrait-primary': 'portrait', 'portrait-secondary': 'portraitUpsideDown',
  'landscape-primary': 'landscapeLeft', 'landscape-secondary': 'landscapeRight',
};
function reportDeviceOrientation() {
  const orientation = DEVICE_ORIENTATIONS[window.screen.orientation?.type];
  if (orientation) send({ type: 'deviceOrientation', orientation });
}
window.screen.orientation?.addEventListener('change', reportDeviceOrientation);

followTheHost();
