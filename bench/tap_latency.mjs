// How long a tap takes to paint in the browser: Debian's Chromium (headless, driven by playwright-core) on the
// plot table of a 99 × 99 assessment, timed inside the page from the input event to the frame that shows its
// answer. Figures only; nothing is asserted.
//
// Floor: "page +3 ms" below, the page changing itself 3 ms after the input with no request (about an empty
// round trip), measured in the same run and page; "page only" is the browser's frame clock alone.
//
//   node bench/tap_latency.mjs --host build/tests/e2e/plot_table_host [--crowd [--waiting N] [--slow N]]
//                              [--readers N] [--flood N [--pipeline N]] [--samples N] [--idiom pad]
//
// Measures, in one run and one page:
//   key press   a keypad key of value entry (1, then Delete) → the value grid's cell painted with the value
//   plot step   Next plot / Previous plot of value entry → the next plot's heading painted
//   plot tap    a plot of the plot table → value entry painted on it (the push's transition included)
//   round trip  fetch of an empty request from the page → its answer (the host and the socket alone)
//   page only   a tap beside the device's screen that the page answers itself, with no request → the frame
//               that shows it: the floor the browser's frame clock sets under every tap
//   page +3 ms  the same, the page changing itself 3 ms after the input (about an empty round trip): the
//               floor under any answer that needs the host
// and prints p50/p95/max of each, with where the time of the answers went: before the request left, the
// request itself (network and host), of that the host's own part (its Server-Timing), the drawing after
// the answer came (until the page holds the change) and the frame that paints it. "painted" is the end of the frame that first shows the change: a task
// posted from that frame's animation callback.
//
// --crowd also connects 256 pages waiting for the next screen (as the page asks for it, again after each
// answer) and 300 slow sockets that send a byte of a request head every 4 seconds, and keeps them while it
// measures (--waiting and --slow change the numbers). --readers N also keeps N clients reading the screen
// (GET /api/screen) in a loop, each again as soon as its answer is in. --flood N has another process (the
// holding process of bench/held_connections.mjs) keep N connections without the key, each pipelining
// --pipeline requests for an image that does not exist (GET /images/nothing) and connecting again at once
// when the host closes it (which it does after a stranger's first answer), and prints how many answers it
// got a second; with a flood, the run ends with the host's end under the load: the time from SIGTERM to
// its exit, the flood (and the readers) still on. The machine's load average is printed beside the figures:
// compare runs on an idle machine.

import { spawn } from 'node:child_process';
import http from 'node:http';
import net from 'node:net';
import { loadavg, cpus } from 'node:os';
import { writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { parseArgs } from 'node:util';

import { waitingPage } from './waiting_pages.mjs';
import { byId, freshFolder, openBrowser, removeFreshFolders, startHost, stopHost } from '../tests/e2e/harness.mjs';

const { values: options } = parseArgs({
  options: {
    host: { type: 'string' },
    crowd: { type: 'boolean', default: false },
    samples: { type: 'string', default: '60' },
    idiom: { type: 'string', default: 'phone' },
    waiting: { type: 'string', default: '256' },
    slow: { type: 'string', default: '300' },
    readers: { type: 'string', default: '0' },
    flood: { type: 'string', default: '0' },
    pipeline: { type: 'string', default: '8' },
  },
});
if (!options.host) {
  console.error('usage: node bench/tap_latency.mjs --host <plot_table_host> [--crowd [--waiting N] [--slow N]] ' +
                '[--readers N] [--samples N] [--idiom phone|pad]');
  process.exit(2);
}
const SAMPLES = Number(options.samples);
const WAITING_PAGES = Number(options.waiting);
const SLOW_SOCKETS = Number(options.slow);
const READERS = Number(options.readers);
const FLOOD = Number(options.flood);
const WAIT_LIMIT_MS = 30_000;

// ----- In the page -----

// Installed before the page's own script: arms a measurement, takes the time of the input event that
// starts it and of the frame that first shows what `done` (a function body over `document`) waits for.
function instrument() {
  const bench = { armed: null, result: null, reached: null };
  window.__bench = bench;
  const finish = (armed) => {
    const drawn = performance.now();
    requestAnimationFrame(() => {
      const channel = new MessageChannel();
      channel.port1.onmessage = () => {
        bench.result = { start: armed.start, drawn, painted: performance.now() };
        armed.reached();
      };
      channel.port2.postMessage(0);
    });
  };
  const look = () => {
    const armed = bench.armed;
    if (!armed || armed.start === null || armed.seen) return;
    if (!armed.done()) return;
    armed.seen = true;
    finish(armed);
  };
  bench.arm = (done, inputType, marksItself = null) => {
    bench.result = null;
    const armed = { done: new Function(done), inputType, marksItself, start: null, seen: false };
    bench.reached = new Promise((resolve) => (armed.reached = resolve));
    bench.armed = armed;
  };
  window.addEventListener(
    'pointerup',
    (event) => {
      const armed = bench.armed;
      if (armed && armed.start === null && armed.inputType === 'pointerup') {
        armed.start = event.timeStamp;
        // A change the page makes itself, at once or a few milliseconds later: how soon a frame can show
        // anything at all, and anything that comes a moment after the input.
        const mark = () => (document.body.dataset.benchMark = String(armed.start));
        if (armed.marksItself === 0) mark();
        else if (armed.marksItself > 0) setTimeout(mark, armed.marksItself);
        look();
      }
    },
    true,
  );
  new MutationObserver(look).observe(document, { subtree: true, childList: true, attributes: true, characterData: true });
}

// ----- Measuring -----

let page;

const quantile = (sorted, q) => sorted[Math.min(sorted.length - 1, Math.ceil(q * sorted.length) - 1)];
function summary(values) {
  const sorted = [...values].sort((a, b) => a - b);
  return { n: sorted.length, p50: quantile(sorted, 0.5), p95: quantile(sorted, 0.95), max: sorted[sorted.length - 1] };
}

// The centre of the element, in the page's coordinates.
async function centreOf(selector) {
  const point = await page.evaluate((s) => {
    const element = document.querySelector(s);
    if (!element) return null;
    const box = element.getBoundingClientRect();
    return [box.left + box.width / 2, box.top + box.height / 2];
  }, selector);
  if (!point) throw new Error(`nothing on the page matches ${selector}`);
  return point;
}

// One measured tap at `point`: from the release to the frame that shows `done`. Also the phases of the
// answer: the /api/input request's resource timing.
async function measureTap(point, done, marksItself = null) {
  await page.evaluate(([body, marks]) => {
    performance.clearResourceTimings();
    window.__bench.arm(body, 'pointerup', marks);
  }, [done, marksItself]);
  await page.mouse.click(point[0], point[1]);
  // Waits without polling: a poll on every animation frame keeps the browser drawing frames and moves the
  // frame that shows the answer (a change 3 ms after the input painted at ~28 ms instead of ~15 ms).
  const reached = await page.evaluate((limit) => Promise.race([
    window.__bench.reached.then(() => true),
    new Promise((resolve) => setTimeout(() => resolve(false), limit)),
  ]), WAIT_LIMIT_MS);
  if (!reached) throw new Error(`the change did not show within ${WAIT_LIMIT_MS} ms`);
  return page.evaluate(async () => {
    const { start, drawn, painted } = window.__bench.result;
    const inputRequest = () => performance.getEntriesByType('resource')
      .find((entry) => entry.name.includes('/api/input') && entry.startTime >= start - 1);
    // The request's timing may be entered a moment after its answer was taken.
    for (let wait = 0; !inputRequest() && wait < 20; ++wait) await new Promise((resolve) => setTimeout(resolve, 10));
    const request = inputRequest();
    return {
      total: painted - start,
      beforeRequest: request ? request.startTime - start : null,
      request: request ? request.responseEnd - request.startTime : null,
      // Of the request, the host's own part: waiting for the main queue, taking the input, describing.
      host: request?.serverTiming?.length ? request.serverTiming.reduce((sum, entry) => sum + entry.duration, 0) : null,
      drawing: request ? drawn - request.responseEnd : null,
      frame: painted - drawn,
    };
  });
}

const gridTitles = `[...(document.querySelector('[data-accessibility-id="valueGrid"]')?.querySelectorAll('[data-kind="button"]') ?? [])]
  .map((cell) => cell.querySelector(':scope > .text')?.textContent ?? '').join('|')`;
const headingText = `document.querySelector('[data-accessibility-id="plotHeading"]')?.textContent ?? ''`;

async function keyPresses() {
  const results = [];
  for (let i = 0; i < SAMPLES; ++i) {
    const key = i % 2 === 0 ? 'key1' : 'keyDelete';
    const before = await page.evaluate(gridTitles);
    const point = await centreOf(byId(key));
    results.push(await measureTap(point, `return (${gridTitles}) !== ${JSON.stringify(before)};`));
  }
  return results;
}

async function plotSteps() {
  const results = [];
  for (let i = 0; i < SAMPLES; ++i) {
    const button = i % 2 === 0 ? 'nextPlotButton' : 'previousPlotButton';
    const before = await page.evaluate(headingText);
    const point = await centreOf(byId(button));
    results.push(await measureTap(point, `const text = ${headingText}; return text !== '' && text !== ${JSON.stringify(before)};`));
  }
  return results;
}

// The size is asked last: it makes the browser lay out the page there and then, which with the plot
// table's thousands of cells still on the page would add its own time to every change looked at.
const valueEntryShown = `const grid = document.querySelector('[data-accessibility-id="valueGrid"]');
  return !!grid && !document.querySelector('[data-kind="progressOverlay"]') &&
    ((${headingText}).match(/[0-9]+/g) ?? []).includes(CODE) && grid.getBoundingClientRect().width > 0`;

async function waitForPlotTable() {
  await page.waitForSelector(byId('plotGrid'), { timeout: WAIT_LIMIT_MS });
  await page.waitForSelector('[data-kind="progressOverlay"]', { state: 'detached', timeout: WAIT_LIMIT_MS });
  await page.waitForSelector(byId('valueGrid'), { state: 'detached', timeout: WAIT_LIMIT_MS });
}

// Back from value entry. A tap while the screen still moves in is not taken: it is tapped again then.
async function backToPlotTable() {
  for (let attempt = 1; ; ++attempt) {
    await page.click(byId('backButton'));
    try {
      await page.waitForSelector(byId('plotGrid'), { timeout: 5000 });
      return;
    } catch (error) {
      // Tapped again only while value entry still shows: a second tap on the plot table would leave it.
      if (attempt === 5 || !(await page.$(byId('valueGrid')))) throw error;
    }
  }
}

// The visible plot cells of the plot table: code and centre.
function visiblePlots() {
  const grid = document.querySelector('[data-accessibility-id="plotGrid"]');
  const frame = grid.getBoundingClientRect();
  const plots = [];
  for (const element of grid.querySelectorAll('[data-kind="button"]')) {
    const box = element.getBoundingClientRect();
    const code = element.querySelector(':scope > .text')?.textContent.trim() ?? '';
    const x = box.left + box.width / 2;
    const y = box.top + box.height / 2;
    if (!/^\d+$/.test(code) || box.width === 0 || getComputedStyle(element).display === 'none') continue;
    if (x < frame.left + 5 || x > frame.right - 5 || y < frame.top + 5 || y > frame.bottom - 5) continue;
    if (document.elementFromPoint(x, y)?.closest('[data-kind="button"]') !== element) continue;
    plots.push({ code, point: [x, y] });
  }
  return plots;
}

async function plotTaps() {
  const results = [];
  for (let i = 0; i < Math.ceil(SAMPLES / 2); ++i) {
    await waitForPlotTable();
    const plots = await page.evaluate(visiblePlots);
    if (plots.length === 0) throw new Error('no plot of the plot table can be tapped');
    const { code, point } = plots[(i * 7) % plots.length];
    results.push(await measureTap(point, valueEntryShown.replace('CODE', JSON.stringify(code))));
    await backToPlotTable();
  }
  return results;
}

// Taps beside the device's screen, answered by the page itself with no request: the time from the input
// event to the end of the frame that shows a change made `delay` ms after it. At once, nothing a request
// brings can paint sooner; what is left is waiting for the browser's frame clock. A few milliseconds
// later (the empty round trip's time), it shows what the frame clock adds to the fastest possible answer.
async function pageOnlyTaps(delay) {
  const point = await centreOf('#status');
  const results = [];
  for (let i = 0; i < SAMPLES; ++i) {
    results.push(await measureTap(point, `return document.body.dataset.benchMark !== undefined;`, delay));
    await page.evaluate(() => delete document.body.dataset.benchMark);
  }
  return results;
}

// Empty requests from the page, one after the other: the time from the fetch to its answer.
async function roundTrips() {
  return page.evaluate(async (count) => {
    const times = [];
    for (let i = 0; i < count; ++i) {
      const start = performance.now();
      const response = await fetch('/bench-empty-request', { cache: 'no-store' });
      await response.arrayBuffer();
      times.push({ total: performance.now() - start });
    }
    return times;
  }, SAMPLES * 2);
}

// ----- The crowd -----

// A socket that sends a request head one byte every four seconds, and opens again when the host closes it.
function slowSocket(port, stopped, sockets) {
  if (stopped.value) return;
  const head = 'GET /api/screen HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow: ' + 'x'.repeat(4096) + '\r\n\r\n';
  const socket = net.connect(port, '127.0.0.1');
  sockets.add(socket);
  let at = 0;
  const timer = setInterval(() => {
    if (at < head.length) socket.write(head[at++]);
  }, 4000);
  socket.on('error', () => {});
  socket.on('close', () => {
    clearInterval(timer);
    sockets.delete(socket);
    setTimeout(() => slowSocket(port, stopped, sockets), 1000);
  });
}

// Resolves with the crowd's end once every waiting page has had its first answer (and asks again).
function startCrowd(host) {
  const stopped = { value: false };
  const sockets = new Set();
  for (let i = 0; i < SLOW_SOCKETS; ++i) slowSocket(host.port, stopped, sockets);
  const stop = () => {
    stopped.value = true;
    for (const socket of sockets) socket.destroy();
  };
  return new Promise((resolve, reject) => {
    setTimeout(() => reject(new Error('the waiting pages were not all answered within 60 s')), 60_000).unref();
    let answered = 0;
    if (WAITING_PAGES === 0) resolve(stop);
    for (let i = 0; i < WAITING_PAGES; ++i) waitingPage(host, i, stopped, () => ++answered === WAITING_PAGES && resolve(stop));
  });
}

// Clients that read the screen in a loop, each on a connection of its own; returns what stops them.
function startReaders(host, count) {
  const stopped = { value: false };
  const agent = new http.Agent({ keepAlive: true, maxSockets: count });
  const read = () => {
    if (stopped.value) return;
    const request = http.get({ host: '127.0.0.1', port: host.port, path: '/api/screen', agent,
                               headers: { Authorization: `Bearer ${host.token}` } }, (response) => {
      response.resume();
      response.on('end', read);
    });
    request.on('error', () => setTimeout(read, 1000));
  };
  for (let i = 0; i < count; ++i) read();
  return () => {
    stopped.value = true;
    agent.destroy();
  };
}

// Another process keeping FLOOD connections without the key, each pipelining requests for an image that
// does not exist; `answers()` is how many it had in its last second. Returns what stops it.
function startFlood(host) {
  const holder = join(dirname(fileURLToPath(import.meta.url)), 'held_connections.mjs');
  const flood = spawn('/bin/sh', ['-c', `ulimit -n ${FLOOD + 1024} && exec "$0" "$@"`, process.execPath, holder,
                                  '--hold', String(host.port), '--connections', String(FLOOD),
                                  '--path', '/images/nothing', '--pipeline', options.pipeline, '--seconds', '900'],
                      { stdio: ['ignore', 'pipe', 'inherit'] });
  const state = { open: 0, answers: 0 };
  flood.stdout.setEncoding('utf8');
  flood.stdout.on('data', (text) => {
    const last = [...text.matchAll(/open (\d+) answers (\d+)/g)].at(-1);
    if (last) Object.assign(state, { open: Number(last[1]), answers: Number(last[2]) });
  });
  return { state, stop: () => flood.kill('SIGTERM') };
}

// The time from SIGTERM to the host's exit, whatever it is doing.
async function timeTheEnd(host) {
  const start = performance.now();
  await stopHost(host);
  return performance.now() - start;
}

// ----- The run -----

const format = (value) => (value === null || value === undefined ? '   -' : value.toFixed(1).padStart(6));

function report(name, samples) {
  const total = summary(samples.map((sample) => sample.total));
  let line = `${name.padEnd(11)} n=${String(total.n).padEnd(4)} p50 ${format(total.p50)} ms  p95 ${format(total.p95)} ms  max ${format(total.max)} ms`;
  const phases = ['beforeRequest', 'request', 'host', 'drawing', 'frame'].filter((phase) => samples.some((sample) => sample[phase] !== null && sample[phase] !== undefined));
  if (phases.length > 0) {
    const parts = phases.map((phase) => {
      const { p50, p95 } = summary(samples.map((sample) => sample[phase] ?? 0));
      return `${phase} ${format(p50).trim()}/${format(p95).trim()}`;
    });
    line += `   (p50/p95 ms: ${parts.join(', ')})`;
  }
  console.log(line);
}

const home = freshFolder('ftq-tap-latency-');
// An English device in the US, so the date check takes the day as the region writes it (month/day/year).
writeFileSync(join(home, 'device.json'), JSON.stringify({ idiom: options.idiom, language: 'en', region: 'US' }));
console.log(`starting the host with a 99 × 99 assessment (${options.idiom})…`);
const host = await startHost(options.host, ['--seed', '99x99', '--targets', '2'], { home });
let context;
let stopCrowd = () => {};
let stopReaders = () => {};
let flood = null;
let ended = false;
let failed = false;
try {
  const browser = await openBrowser('ftq-tap-latency-chromium-');
  ({ context, page } = browser);
  await page.addInitScript(instrument);
  await page.goto(host.address);
  await waitForPlotTable();
  if (options.crowd) {
    stopCrowd = await startCrowd(host);
  }
  if (READERS > 0) stopReaders = startReaders(host, READERS);
  if (FLOOD > 0) {
    flood = startFlood(host);
    // Until every connection of the flood is open and asking or, as the host closes each after its one
    // answer and the process connects again, until the number open has stopped rising for a few seconds.
    let mostOpen = 0;
    for (let waited = 0, still = 0; flood.state.open < FLOOD && waited < 60 && still < 5; ++waited) {
      await new Promise((resolve) => setTimeout(resolve, 1000));
      if (flood.state.open > mostOpen) [mostOpen, still] = [flood.state.open, 0];
      else ++still;
    }
  }
  const load = loadavg();
  console.log(`load average ${load.map((value) => value.toFixed(2)).join(' ')} on ${cpus().length} cores` +
              (options.crowd ? `; ${WAITING_PAGES} waiting pages and ${SLOW_SOCKETS} slow sockets connected` : '') +
              (READERS > 0 ? `; ${READERS} clients reading the screen in a loop` : '') +
              (flood ? `; a flood of ${flood.state.open} connections without the key, ${flood.state.answers} answers a second` : ''));

  // The first plot opens value entry after the date check, where today is picked: later plots open at once.
  const [first] = await page.evaluate(visiblePlots);
  await page.mouse.click(...first.point);
  await page.waitForSelector(byId('datePicker'), { state: 'visible', timeout: WAIT_LIMIT_MS });
  await page.click(byId('datePicker'));
  const today = new Date();
  const day = (n) => String(n).padStart(2, '0');
  await page.fill('#date-input', `${day(today.getMonth() + 1)}/${day(today.getDate())}/${today.getFullYear()}`);
  await page.click('#date-done');
  await page.waitForSelector(byId('valueGrid'), { state: 'visible', timeout: WAIT_LIMIT_MS });
  await page.waitForSelector('[data-kind="progressOverlay"]', { state: 'detached', timeout: WAIT_LIMIT_MS });

  report('key press', await keyPresses());
  report('plot step', await plotSteps());
  await backToPlotTable();
  report('plot tap', await plotTaps());
  report('round trip', await roundTrips());
  report('page only', await pageOnlyTaps(0));
  report('page +3 ms', await pageOnlyTaps(3));
  console.log(`load average ${loadavg().map((value) => value.toFixed(2)).join(' ')} at the end`);
  if (flood) {
    console.log(`the flood had ${flood.state.open} connections open, ${flood.state.answers} answers a second`);
    await context?.close().catch(() => {});
    context = null;
    ended = true;
    console.log(`end        ${(await timeTheEnd(host)).toFixed(0)} ms from SIGTERM to the host's exit, under the flood`);
  }
} catch (error) {
  failed = true;
  console.error(`the bench could not finish: ${error.stack || error}`);
  await page?.screenshot({ path: 'tap-latency-failed.png' }).catch(() => {});
  console.error('what the page showed: tap-latency-failed.png');
} finally {
  stopCrowd();
  stopReaders();
  flood?.stop();
  await context?.close().catch(() => {});
  if (!ended) await stopHost(host).catch((error) => console.error(String(error)));
  removeFreshFolders();
}
process.exit(failed ? 1 : 0);
