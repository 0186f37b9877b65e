// How much memory the browser host takes for large pictures and for waiting pages, and whether it gives it
// back: the plot table host (plot_table_host) on a stored assessment, driven over HTTP as the page drives it.
// Figures only; nothing is asserted.
//
// Floor: the host's memory once started ("started" below, and each later host's own start), which every
// step is read against, and what it keeps once a step has gone.
//
//   FTQ_RESOURCES=build/Resources node bench/host_memory.mjs --host build/tests/e2e/plot_table_host
//                                 [--waiting N] [--readers N] [--reading-s N] [--settle-ms N] [--seed TxR]
//                                 [--steps pictures,waiting,reading,large-file] [--file-readers N]
//
// Steps, each printed with the host's resident memory (VmRSS) and its peak during the step (VmHWM, reset
// before the step through /proc/<pid>/clear_refs):
//   started     the host showing the plot table of a 3 × 2 assessment
//   12 MP       value entry of plot 101 → camera → one 4032 × 3024 picture posted as the page's camera posts it
//               (a JPEG of quality 0.9 from a canvas of Debian's Chromium) → back in value entry with the
//               stamped photo kept in the album
//   49 MP       the same with an 8064 × 6048 picture
//   left        back from value entry to the plot table (value entry keeps the last photo it was handed)
//   TxR started a second host showing the plot table of a T × R assessment (--seed, 99 × 99 by default)
//   N waiting   N pages waiting for the next screen as the page waits (GET /api/screen?after=V, one socket
//               each, again after each answer), once each has had its first answer
//   let go      the waiting pages gone, their sockets closed
//   N reading   a third host on the same assessment: N slow readers of a screen that changes every 50 ms
//               (the grid scrolled to and fro), each asking for the screen as a reader does (GET /api/screen),
//               taking the answer 64 KiB at a time, a second apart, and asking again, for --reading-s
//   a minute on a minute after the readers have gone
//   N large     (--steps large-file) a fourth host: N slow readers without the key (--file-readers, 4,000 by
//               default) of the page's largest file, the map library (/leaflet/leaflet.js, 431 KB), each
//               taking it as the readers above do, for --reading-s; run it with a limit of open files above
//               N (ulimit -n)
// "kept" is VmRSS once the step has settled (--settle-ms after its end; the host gives memory back at most
// once a second). The machine's load average is printed beside the figures.

import http from 'node:http';
import net from 'node:net';
import { existsSync, readFileSync, writeFileSync } from 'node:fs';
import { loadavg } from 'node:os';
import { join } from 'node:path';
import { parseArgs } from 'node:util';

import { waitingPage } from './waiting_pages.mjs';
import { freshFolder, openBrowser, removeFreshFolders, startHost, stopHost } from '../tests/e2e/harness.mjs';

const { values: options } = parseArgs({
  options: {
    host: { type: 'string' },
    waiting: { type: 'string', default: '256' },
    readers: { type: 'string', default: '1000' },
    'file-readers': { type: 'string', default: '4000' },
    steps: { type: 'string', default: 'pictures,waiting,reading' },
    'reading-s': { type: 'string', default: '30' },
    'settle-ms': { type: 'string', default: '3000' },
    seed: { type: 'string', default: '99x99' },
  },
});
if (!options.host) {
  console.error('usage: node bench/host_memory.mjs --host <plot_table_host> [--waiting N] [--settle-ms N]');
  process.exit(2);
}
const WAITING_PAGES = Number(options.waiting);
const SLOW_READERS = Number(options.readers);
const FILE_READERS = Number(options['file-readers']);
const READING_MS = 1000 * Number(options['reading-s']);
const SCREEN_CHANGE_MS = 50;
const READ_PAUSE_MS = 1000;
const SETTLE_MS = Number(options['settle-ms']);
const WAIT_LIMIT_MS = 60_000;

// ----- The host's memory -----

function memoryOf(pid) {
  const status = readFileSync(`/proc/${pid}/status`, 'utf8');
  const kilobytes = (name) => Number(status.match(new RegExp(`^${name}:\\s+(\\d+) kB`, 'm'))[1]);
  return { rss: kilobytes('VmRSS') / 1024, peak: kilobytes('VmHWM') / 1024 };
}

// The peak (VmHWM) counts from here.
function resetPeak(pid) {
  writeFileSync(`/proc/${pid}/clear_refs`, '5');
}

function report(step, pid) {
  const { rss, peak } = memoryOf(pid);
  console.log(`${step.padEnd(14)} peak ${peak.toFixed(0).padStart(5)} MB   kept ${rss.toFixed(0).padStart(5)} MB`);
}

const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// ----- Speaking to the host as its page does -----

let address;
let key;
const agent = new http.Agent({ keepAlive: true, maxSockets: 4 });

function request(method, path, { body, type, agentOf = agent } = {}) {
  return new Promise((resolve, reject) => {
    const headers = { 'X-Page': 'memory-bench', Authorization: `Bearer ${key}` };
    if (body !== undefined) Object.assign(headers, { 'Content-Type': type, 'Content-Length': body.length });
    const sent = http.request(new URL(path, address), { method, headers, agent: agentOf }, (answer) => {
      const parts = [];
      answer.on('data', (part) => parts.push(part));
      answer.on('end', () => resolve({ status: answer.statusCode, text: Buffer.concat(parts).toString() }));
    });
    sent.on('error', reject);
    sent.end(body);
  });
}

async function screen() {
  const answer = await request('GET', '/api/screen');
  return JSON.parse(answer.text);
}

function findView(view, matches) {
  if (matches(view)) return view;
  for (const sub of view.subviews ?? []) {
    const found = findView(sub, matches);
    if (found) return found;
  }
  return null;
}

const byIdentifier = (identifier) => (view) => view.accessibilityIdentifier === identifier && !view.hidden;
const plotButton = (number) => (view) => view.kind === 'button' && (view.title ?? view.text) === String(number);

// Waits until the screen shows a view that `matches`, and gives it with the screen.
async function waitForView(matches, what) {
  const deadline = Date.now() + WAIT_LIMIT_MS;
  for (;;) {
    const shown = await screen();
    const view = findView(shown.screen.window, matches);
    if (view && !findView(shown.screen.window, (v) => v.kind === 'progressOverlay')) return { view, shown };
    if (Date.now() > deadline) throw new Error(`no ${what} on the screen within ${WAIT_LIMIT_MS / 1000} s`);
    await pause(20);
  }
}

async function tap(matches, what) {
  const { view } = await waitForView(matches, what);
  const answer = await request('POST', '/api/input', { body: Buffer.from(JSON.stringify({ type: 'tap', view: view.id })),
    type: 'application/json' });
  if (answer.status !== 200) throw new Error(`the tap on ${what} was answered ${answer.status}: ${answer.text}`);
}

function albumPhotoCount(home) {
  const index = join(home, 'Media', 'PhotoLibrary', 'index.json');
  return existsSync(index) ? JSON.parse(readFileSync(index, 'utf8')).assets.length : 0;
}

// One plot photo from value entry: the camera's shutter, the picture posted for its request, and back in
// value entry once the album holds the photo.
async function takePlotPhoto(host, jpeg) {
  const before = albumPhotoCount(host.home);
  await tap(byIdentifier('cameraButton'), 'camera button');
  await tap(byIdentifier('takePhoto'), 'shutter');
  const deadline = Date.now() + WAIT_LIMIT_MS;
  let asked = null;
  while (!asked) {
    asked = (await screen()).screen.browser.cameraPicture;
    if (Date.now() > deadline) throw new Error('the camera asked for no picture');
    if (!asked) await pause(20);
  }
  const answer = await request('POST', `/api/camera/picture?request=${encodeURIComponent(asked.id)}`,
    { body: jpeg, type: 'image/jpeg' });
  if (answer.status !== 200) throw new Error(`the picture was answered ${answer.status}: ${answer.text}`);
  await waitForView(byIdentifier('valueGrid'), 'value grid');
  while (albumPhotoCount(host.home) === before) {
    if (Date.now() > deadline) throw new Error('the photo did not reach the album');
    await pause(20);
  }
}

// ----- Pictures as the page's camera makes them -----

// A photo-like picture (smooth light, edges and fine grain) of this size, as a JPEG of quality 0.9 from a
// canvas, as camera.js sends it.
async function cameraPicture(page, width, height) {
  const base64 = await page.evaluate(async ([width, height]) => {
    const canvas = document.createElement('canvas');
    canvas.width = width;
    canvas.height = height;
    const context = canvas.getContext('2d');
    const light = context.createLinearGradient(0, 0, width, height);
    light.addColorStop(0, '#5b7f3a');
    light.addColorStop(0.5, '#a8b86a');
    light.addColorStop(1, '#3d5a2a');
    context.fillStyle = light;
    context.fillRect(0, 0, width, height);
    let seed = 7;
    const random = () => (seed = (seed * 16807) % 2147483647) / 2147483647;
    for (let leaf = 0; leaf < 4000; ++leaf) {
      context.fillStyle = `hsl(${80 + random() * 50}, ${30 + random() * 40}%, ${20 + random() * 40}%)`;
      context.beginPath();
      context.ellipse(random() * width, random() * height, 5 + random() * width / 60, 3 + random() * height / 90,
        random() * Math.PI, 0, 2 * Math.PI);
      context.fill();
    }
    const blob = await new Promise((resolve) => canvas.toBlob(resolve, 'image/jpeg', 0.9));
    const bytes = new Uint8Array(await blob.arrayBuffer());
    let text = '';
    for (let i = 0; i < bytes.length; i += 0x8000) text += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
    return btoa(text);
  }, [width, height]);
  return Buffer.from(base64, 'base64');
}

// ----- The run -----

const load = loadavg().map((value) => value.toFixed(2)).join(' ');
console.log(`load average ${load}`);
const home = freshFolder('ftq-memory-bench-');
writeFileSync(join(home, 'device.json'), JSON.stringify({
  idiom: 'phone', cameraSource: 'browser', cameraAccess: 'authorized', photoLibraryAccess: 'authorized',
}));

// The photos, on the plot table of a small assessment.
async function measurePictures() {
  const { context, page } = await openBrowser('ftq-memory-bench-browser-');
  const twelve = await cameraPicture(page, 4032, 3024);
  const fortyNine = await cameraPicture(page, 8064, 6048);
  await context.close();
  console.log(`pictures: 12 MP ${(twelve.length / 2 ** 20).toFixed(1)} MiB, 49 MP ${(fortyNine.length / 2 ** 20).toFixed(1)} MiB`);
  const host = await startHost(options.host, ['--seed', '3x2'], { home });
  ({ loopback: address, token: key } = host);
  const pid = host.child.pid;
  try {
    await waitForView(byIdentifier('plotGrid'), 'plot table');
    report('started', pid);
    await tap(plotButton(101), 'plot 101');
    await tap(byIdentifier('yesButton'), 'date question');
    await waitForView(byIdentifier('valueGrid'), 'value grid');
    for (const [step, jpeg] of [['12 MP', twelve], ['49 MP', fortyNine]]) {
      resetPeak(pid);
      await takePlotPhoto(host, jpeg);
      await pause(SETTLE_MS);
      report(step, pid);
    }
    resetPeak(pid);
    await tap(byIdentifier('backButton'), 'back button of value entry');
    await waitForView(byIdentifier('plotGrid'), 'plot table');
    await pause(SETTLE_MS);
    report('left', pid);
  } finally {
    agent.destroy();
    await stopHost(host);
  }
}

// The waiting pages, on the plot table of the --seed assessment (99 × 99: the largest screen to describe).
async function measureWaitingPages() {
  const host = await startHost(options.host, ['--seed', options.seed], { home: freshFolder('ftq-memory-bench-') });
  const pid = host.child.pid;
  try {
    ({ loopback: address, token: key } = host);
    await waitForView(byIdentifier('plotGrid'), 'plot table');
    report(`${options.seed} started`, pid);
    resetPeak(pid);
    const stopped = { value: false };
    const sockets = new Set();
    await new Promise((resolve) => {
      let answered = 0;
      for (let i = 0; i < WAITING_PAGES; ++i)
        waitingPage(host, i, stopped, () => ++answered === WAITING_PAGES && resolve(), sockets);
    });
    await pause(SETTLE_MS);
    report(`${WAITING_PAGES} waiting`, pid);
    resetPeak(pid);
    stopped.value = true;
    for (const socket of sockets) socket.destroy();
    await pause(SETTLE_MS);
    report('let go', pid);
  } finally {
    await stopHost(host);
  }
}

// A reader that takes its answers slowly: the socket is read a chunk (64 KiB at most) every READ_PAUSE_MS.
// It asks again on a new connection once an answer is whole, until `stopped.value`. It reads the screen as
// the page does, or with `path` that file without the key.
function slowReader(host, stopped, sockets, path = null) {
  const head = path ? `GET ${path} HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n`
    : `GET /api/screen HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Page: slow-reader\r\nAuthorization: Bearer ${host.token}\r\n` +
      'Connection: close\r\n\r\n';
  const ask = () => {
    if (stopped.value) return;
    const socket = net.connect(host.port, '127.0.0.1');
    sockets.add(socket);
    socket.pause();
    socket.write(head);
    const reading = setInterval(() => {
      socket.once('data', () => socket.pause());
      socket.resume();
    }, READ_PAUSE_MS);
    socket.on('error', () => {});
    socket.on('close', () => {
      clearInterval(reading);
      sockets.delete(socket);
      setTimeout(ask, 0);
    });
  };
  ask();
}

// The slow readers, on the plot table of the --seed assessment, while its grid scrolls to and fro.
async function measureSlowReaders() {
  const host = await startHost(options.host, ['--seed', options.seed], { home: freshFolder('ftq-memory-bench-') });
  const pid = host.child.pid;
  try {
    ({ loopback: address, token: key } = host);
    const { view: grid } = await waitForView(byIdentifier('plotGrid'), 'plot table');
    await pause(SETTLE_MS);
    const { rss: before } = memoryOf(pid);
    report(`${options.seed} started`, pid);
    resetPeak(pid);
    const stopped = { value: false };
    const sockets = new Set();
    for (let i = 0; i < SLOW_READERS; ++i) slowReader(host, stopped, sockets);
    const changes = Math.floor(READING_MS / SCREEN_CHANGE_MS);
    for (let change = 0; change < changes; ++change) {
      const offset = [0, change % 2 ? 60 : 0];
      await request('POST', '/api/input', { body: Buffer.from(JSON.stringify({ type: 'scroll', view: grid.id, offset })),
        type: 'application/json' });
      await pause(SCREEN_CHANGE_MS);
    }
    report(`${SLOW_READERS} reading`, pid);
    stopped.value = true;
    for (const socket of sockets) socket.destroy();
    resetPeak(pid);
    await pause(60_000);
    const { rss: after } = memoryOf(pid);
    report('a minute on', pid);
    console.log(`a minute on, ${(after - before).toFixed(0)} MB above the start`);
  } finally {
    agent.destroy();
    await stopHost(host);
  }
}

// Slow readers without the key of the map library, the largest of the page's files.
async function measureLargeFileReaders() {
  const host = await startHost(options.host, ['--seed', '3x2'], { home: freshFolder('ftq-memory-bench-') });
  const pid = host.child.pid;
  try {
    ({ loopback: address, token: key } = host);
    await waitForView(byIdentifier('plotGrid'), 'plot table');
    await pause(SETTLE_MS);
    report('3x2 started', pid);
    resetPeak(pid);
    const stopped = { value: false };
    const sockets = new Set();
    for (let i = 0; i < FILE_READERS; ++i) slowReader(host, stopped, sockets, '/leaflet/leaflet.js');
    await pause(READING_MS);
    console.log(`${sockets.size} of ${FILE_READERS} readers connected at the end`);
    report(`${FILE_READERS} large`, pid);
    stopped.value = true;
    for (const socket of sockets) socket.destroy();
    resetPeak(pid);
    await pause(SETTLE_MS);
    report('let go', pid);
  } finally {
    agent.destroy();
    await stopHost(host);
  }
}

try {
  const steps = options.steps.split(',');
  if (steps.includes('pictures')) await measurePictures();
  if (steps.includes('waiting')) await measureWaitingPages();
  if (steps.includes('reading')) await measureSlowReaders();
  if (steps.includes('large-file')) await measureLargeFileReaders();
} finally {
  removeFreshFolders();
}
