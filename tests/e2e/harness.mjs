// What the browser tests share: their arguments and screenshots, one run in Debian's Chromium (with the flags
// a headless run needs) that ends the process cleanly whatever happens, fresh temporary folders, host
// programs started on loopback ports of their own choosing and ended, named steps that count themselves, the
// selector of a view, the devices walked (an English phone, a German tablet, and where asked a German phone
// and an English tablet too), and what every step checks on every page: no image the page asked for is
// missing, nothing the page's policy refused, and no German screen (nor its tab's title) shows English.

import { spawn, spawnSync } from 'node:child_process';
import http from 'node:http';
import { closeSync, cpSync, mkdirSync, mkdtempSync, openSync, readdirSync, readFileSync, rmSync, writeFileSync, writeSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { basename, join } from 'node:path';
import { parseArgs } from 'node:util';
import { chromium } from 'playwright-core';

export const CHROMIUM_FLAGS = ['--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
  '--disable-background-networking', '--disable-component-update', '--disable-sync'];

// The page's size for a phone held landscape and for a tablet held upright.
export const PHONE_VIEWPORT = { width: 1000, height: 560 };
export const TABLET_VIEWPORT = { width: 700, height: 900 };

// Debian's Chromium with a fresh profile (or the profile in `profileFolder`: a browser started again) and any
// further flags; resolves with the browser context and its first page, whose script errors are printed.
export async function openBrowser(profilePrefix, extraFlags = [], profileFolder = freshFolder(profilePrefix)) {
  const context = await chromium.launchPersistentContext(profileFolder, {
    executablePath: '/usr/bin/chromium',
    headless: true,
    args: [...CHROMIUM_FLAGS, ...extraFlags],
    viewport: PHONE_VIEWPORT,
  });
  context.setDefaultTimeout(15_000);
  await watchPages(context);
  const page = context.pages()[0] ?? (await context.newPage());
  page.on('pageerror', (error) => console.log(`page error: ${error.message}`));
  return { context, page };
}

// A walk is named for its device: the idiom alone for the first two devices (the phone speaks English in
// the United States, the tablet German in Germany, so that every walk sees both languages), the idiom and
// the other language for the two after them ("phone-de", "pad-en").
const FIRST_LANGUAGE = { phone: 'en', pad: 'de' };

// The device of the walk named `walkName`.
export function deviceOf(walkName) {
  const [idiom, language = FIRST_LANGUAGE[idiom]] = walkName.split('-');
  return { idiom, language, region: language === 'de' ? 'DE' : 'US' };
}

// The idiom of the walk named `walkName`: "phone" or "pad".
export const idiomOf = (walkName) => deviceOf(walkName).idiom;

// The text the walk named `walkName` expects: the English one or the German one, as its device speaks.
export function inDeviceLanguage(walkName, english, german) {
  return deviceOf(walkName).language === 'de' ? german : english;
}

// ----- What every step checks on every page -----

// The texts of the application's English string table that the German table says otherwise: on a German
// screen none of them may show, whole or as the start of a longer text ("No. 201-1").
function stringsTable(language) {
  const path = new URL(`../../FTQ/resources/${language}.lproj/Localizable.strings`, import.meta.url);
  const table = new Map();
  const unescape = (text) => text.replace(/\\(.)/g, (_, character) => (character === 'n' ? '\n' : character));
  for (const [, key, value] of readFileSync(path, 'utf8').matchAll(/^"((?:[^"\\]|\\.)*)"\s*=\s*"((?:[^"\\]|\\.)*)";/gm)) {
    table.set(unescape(key), unescape(value).trim());
  }
  return table;
}

// The words the page says itself for the platform (the date editor, the camera's place, what Save to Files
// saved, the line under the device), from its table of page words.
function pageWordTables() {
  const script = readFileSync(new URL('../../platform/web/assets/words.js', import.meta.url), 'utf8');
  const table = script.match(/^const PAGE_WORDS = (\{[\s\S]*?^\});/m);
  if (!table) throw new Error('words.js holds no PAGE_WORDS table');
  const words = new Function(`return ${table[1]};`)();
  return ['en', 'de'].map((language) => new Map(Object.entries(words[language])));
}

// What a German screen must not show: English texts, whole or as the start of a longer text, and patterns of
// English page words whose fillings (%@: names, numbers, reasons) may be anything.
function englishOnlyTexts() {
  const texts = [];
  const patterns = [];
  for (const [english, german] of [[stringsTable('en'), stringsTable('de')], pageWordTables()]) {
    for (const [key, text] of english) {
      // Settings in the tables ("delemeter": "0" or "1") are no texts.
      if (!/\p{L}/u.test(text) || !german.has(key) || german.get(key) === text) continue;
      if (text.includes('%@')) {
        const fixed = text.split('%@').map((part) => part.replace(/[.*+?^${}()|[\]\\]/g, '\\$&'));
        patterns.push(`^${fixed.join('.+?')}`);
      } else {
        texts.push(text);
      }
    }
  }
  return { texts, patterns };
}

// In the page: after every change of the drawing, each visible text is looked up among the English-only
// texts while the page speaks German; what is found waits in window.englishOnGermanScreen.
function watchForEnglish(englishOnly) {
  const texts = new Set(englishOnly.texts);
  const patterns = englishOnly.patterns.map((pattern) => new RegExp(pattern, 'u'));
  const found = [];
  const reported = new Set();
  window.englishOnGermanScreen = found;
  const englishIn = (text) => {
    if (texts.has(text)) return text;
    const matched = patterns.find((pattern) => pattern.test(text));
    if (matched) return text.match(matched)[0];
    for (let end = text.indexOf(' '); end > 0; end = text.indexOf(' ', end + 1)) {
      if (texts.has(text.slice(0, end))) return text.slice(0, end);
    }
    return null;
  };
  const report = (finding) => {
    if (reported.has(finding)) return;
    reported.add(finding);
    found.push(finding);
  };
  const look = () => {
    if (!document.documentElement.lang.startsWith('de') || !document.body) return;
    const title = document.title.trim();
    const englishTitle = title && englishIn(title);
    if (englishTitle) report(`the tab's title "${title}" shows the English "${englishTitle}"`);
    const walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
    for (let node = walker.nextNode(); node; node = walker.nextNode()) {
      const text = node.data.trim();
      const english = text && englishIn(text);
      if (!english || !node.parentElement.checkVisibility({ visibilityProperty: true, opacityProperty: true })) {
        continue;
      }
      const view = node.parentElement.closest('[data-id]');
      const where = view?.dataset.accessibilityId || view?.dataset.id || node.parentElement.tagName.toLowerCase();
      report(`"${text}" (${where}) shows the English "${english}"`);
    }
  };
  let scheduled = false;
  new MutationObserver(() => {
    if (scheduled) return;
    scheduled = true;
    requestAnimationFrame(() => {
      scheduled = false;
      look();
    });
  }).observe(document, { subtree: true, childList: true, characterData: true, attributes: true });
}

// In the page: what the page's policy refused (a script, a style, an image, a connection), on the host's own
// pages (those on a start's name under "localhost"); what is found waits in window.policyViolations.
function watchForPolicyViolations() {
  if (!location.hostname.endsWith('.localhost')) return;
  const found = [];
  window.policyViolations = found;
  document.addEventListener('securitypolicyviolation', (event) => {
    found.push(`the page's policy refused ${event.blockedURI || 'an inline text'} (${event.effectiveDirective})`
      + (event.sourceFile ? ` at ${event.sourceFile}:${event.lineNumber}` : ''));
  });
}

const watchedContexts = new Set();
const missingImages = [];

// Every page of the context is watched: an image it asks for and cannot get, and English on a German screen.
async function watchPages(context) {
  watchedContexts.add(context);
  context.on('close', () => watchedContexts.delete(context));
  context.on('response', (response) => {
    if (response.request().resourceType() === 'image' && !response.ok()) {
      missingImages.push(`the page asked for the image ${response.url()} and got ${response.status()}`);
    }
  });
  context.on('requestfailed', (request) => {
    // A picture taken off the page before it came is not missing.
    if (request.resourceType() === 'image' && request.failure()?.errorText !== 'net::ERR_ABORTED') {
      missingImages.push(`the page asked for the image ${request.url()} and did not get it: ${request.failure()?.errorText}`);
    }
  });
  await context.addInitScript(watchForEnglish, englishOnlyTexts());
  await context.addInitScript(watchForPolicyViolations);
}

// What the watched pages found since the last call, one line each.
export async function pageFindings() {
  const findings = missingImages.splice(0);
  for (const context of watchedContexts) {
    for (const page of context.pages()) {
      const english = await page.evaluate(() => window.englishOnGermanScreen?.splice(0) ?? []).catch(() => []);
      findings.push(...english.map((finding) => `${page.url()}: ${finding}`));
      const refused = await page.evaluate(() => window.policyViolations?.splice(0) ?? []).catch(() => []);
      findings.push(...refused.map((finding) => `${page.url()}: ${finding}`));
    }
  }
  return findings;
}

// Fails when a watched page found something since the last look.
export async function expectNothingAmissOnPages() {
  const findings = await pageFindings();
  if (findings.length > 0) throw new Error(findings.join('\n'));
}

const folders = [];
// A new empty folder, removed by removeFreshFolders().
export function freshFolder(prefix) {
  const folder = mkdtempSync(join(tmpdir(), prefix));
  folders.push(folder);
  return folder;
}
export function removeFreshFolders() {
  for (const folder of folders.splice(0)) rmSync(folder, { recursive: true, force: true });
}

// ----- A failing run says why -----

// Every program started here and the step under way: a failing run tells what a program that ended by
// itself printed, and a run out of time where it stood.
const startedPrograms = [];
let stepUnderWay = null;

const LAST_LINES = 40;
function lastLines(text) {
  const lines = text.trimEnd().split('\n');
  const shown = lines.slice(-LAST_LINES).join('\n    ');
  const before = lines.length > LAST_LINES ? `    … (${lines.length - LAST_LINES} lines before)\n` : '';
  return `${before}    ${shown}`;
}

// For each program that ended although nobody stopped it (or, with `all`, for every program still there):
// how it ended and the last lines it printed.
function programReports({ all = false } = {}) {
  const reports = [];
  for (const started of startedPrograms) {
    const { exitCode, signalCode } = started.child;
    const endedByItself = !started.stopping && (exitCode !== null || signalCode !== null);
    if (!endedByItself && !(all && !started.stopping)) continue;
    const state = endedByItself ? `ended by itself (${exitCode ?? signalCode})` : 'was running';
    reports.push(`  ${started.program} ${state}; it printed:\n${lastLines(started.output())}`);
  }
  return reports;
}

// Ends the process with `code` once what it printed is handed on: process.exit() drops what still waits for
// a slow reader of the pipe.
export function exitWhenPrinted(code) {
  process.stdout.write('', () => process.stderr.write('', () => process.exit(code)));
}

// The test runner ends a test that runs out of time without a word. A run told its limit
// (E2E_TIME_LIMIT_SECONDS, below the runner's) ends itself first and says which step was under way and what
// the programs printed.
const ownLimitSeconds = Number(process.env.E2E_TIME_LIMIT_SECONDS);
if (ownLimitSeconds > 0) {
  setTimeout(async () => {
    const where = stepUnderWay ? `while "${stepUnderWay}" was under way` : 'between steps';
    console.log(`not ok - the run did not end within ${ownLimitSeconds} s; it stood ${where}`);
    for (const report of programReports({ all: true })) console.log(report);
    // The programs and the browser are ended before their folders go; neither gets long.
    const running = startedPrograms.filter(({ child }) => child.exitCode === null && child.signalCode === null);
    const ended = running.map((started) => new Promise((resolve) => {
        started.child.once('exit', resolve);
        started.child.kill('SIGKILL');
      }));
    const closed = [...watchedContexts].map((context) => context.close().catch(() => {}));
    await Promise.race([Promise.all([...ended, ...closed]), new Promise((resolve) => setTimeout(resolve, 10_000))]);
    removeFreshFolders();
    exitWhenPrinted(1);
  }, ownLimitSeconds * 1000).unref();
}

const STARTUP_LIMIT_MS = 30_000;

// Starts `program` and resolves, once it prints a text matching `ready`, with the running child, the match and
// what it printed (output(), still growing). A program that ends first, or prints no such text in time, is
// an error that carries what it printed.
export async function startProgram(program, programArguments, { env = process.env, ready }) {
  const child = spawn(program, programArguments, { env, stdio: ['ignore', 'pipe', 'pipe'] });
  let output = '';
  const found = await new Promise((resolve, reject) => {
    const limit = setTimeout(() => {
      child.kill('SIGKILL');
      reject(new Error(`${program} printed no ${ready} within ${STARTUP_LIMIT_MS / 1000} s:\n${output}`));
    }, STARTUP_LIMIT_MS);
    const read = (chunk) => {
      output += chunk;
      const match = output.match(ready);
      if (match) {
        clearTimeout(limit);
        child.off('exit', ended);
        child.off('error', failed);
        resolve(match);
      }
    };
    const ended = (code, signal) => {
      clearTimeout(limit);
      reject(new Error(`${program} ended (${code ?? signal}) before printing ${ready}:\n${output}`));
    };
    const failed = (error) => {
      clearTimeout(limit);
      reject(new Error(`${program} could not be started: ${error.message}`));
    };
    child.stdout.on('data', read);
    child.stderr.on('data', read);
    child.once('exit', ended);
    child.once('error', failed);
  });
  const started = { program, child, found, output: () => output, stopping: false };
  startedPrograms.push(started);
  return started;
}

// Starts a host program and resolves once it prints the address to open: with a fresh FTQ_HOME on a port
// the system picks as the host binds it (a port picked here and bound later could be taken in between by
// another test running alongside), or on the port and with the home given (a host started again where it
// ran before). `address` is the printed address, which carries the run's key after its "#" as a person's
// browser gets it; `base` the host's address without it, on this start's own name under "localhost" (where
// the page stands once it has taken the key); `loopback` the host's address by number, where programs of
// the person's own reach it (Node resolves no name under "localhost"); `token` the key, which requests made
// here rather than in the browser show (see hostFetch).
export async function startHost(program, extraArguments, { port = 0, home } = {}) {
  home ??= freshFolder('ftq-e2e-home-');
  const { child, found, output } = await startProgram(program, ['--port', String(port), ...extraArguments], {
    env: { ...process.env, FTQ_HOME: home }, ready: /Open (http:\/\/\S+) in a browser/,
  });
  const address = found[1];
  const { base, token } = keyOf(address);
  return { child, address, base, loopback: loopbackOf(address), token, port: Number(new URL(address).port), home, output };
}

// The address by number of the host that printed `address`, where programs of the person's own reach it.
export function loopbackOf(address) {
  return `http://127.0.0.1:${new URL(address).port}/`;
}

// The key a printed address carries after its "#" ("http://3f9c….localhost:8080/#token=KEY"), and the
// host's address without it.
export function keyOf(address) {
  const printed = new URL(address);
  const token = new URLSearchParams(printed.hash.slice(1)).get('token');
  if (!token) throw new Error(`the printed address ${address} carries no key after its "#"`);
  return { base: new URL('/', printed).href, token };
}

// The address of `path` on a started host with its key, as a person opening it from what the host printed.
export function keyedAddress(host, path) {
  const address = new URL(path, host.base);
  address.hash = `token=${host.token}`;
  return address.href;
}

// A request made here, not in the browser, to a started host, showing its key as the page does.
export function hostFetch(host, path, init = {}) {
  return fetch(new URL(path, host.loopback),
    { ...init, headers: { ...init.headers, Authorization: `Bearer ${host.token}` } });
}

// Ends a host as Ctrl-C would and expects it to leave cleanly.
export async function stopHost(host) {
  if (host.child.exitCode !== null) throw new Error(`the host had ended (${host.child.exitCode}):\n${host.output()}`);
  const ended = new Promise((resolve) => host.child.once('exit', (code, signal) => resolve({ code, signal })));
  host.stopping = true;
  host.child.kill('SIGTERM');
  const { code, signal } = await ended;
  if (code !== 0) throw new Error(`the host ended with ${code ?? signal}:\n${host.output()}`);
}

// The local directions service (tools/local_directions) on a port of its own choosing; resolves with
// { child, port } once it listens.
export async function startDirections(program) {
  const { child, found } = await startProgram(program, ['--port', '0'],
    { ready: /local-directions listening on \S+:(\d+)\s/ });
  return { child, port: Number(found[1]) };
}

// Turns the device that shows the page, as a person turns a phone: the page's screen orientation becomes
// `type` ("landscapeSecondary", "portraitPrimary", ...) at `angle`, its viewport unchanged. Resolves, with
// the session that holds the turn, once the page has heard of it (so its input is on the way before any
// later one); detaching the session, or a screenshot, turns the device back.
export async function turnPageDevice(context, page, type, angle) {
  const { width, height } = page.viewportSize();
  await page.evaluate(() => {
    window.pageTurned = new Promise((resolve) => screen.orientation.addEventListener('change', resolve, { once: true }));
  });
  const session = await context.newCDPSession(page);
  await session.send('Emulation.setDeviceMetricsOverride',
    { width, height, deviceScaleFactor: 0, mobile: false, screenOrientation: { type, angle } });
  await page.evaluate(() => Promise.race([window.pageTurned, new Promise((resolve, reject) => {
    setTimeout(() => reject(new Error('the page did not turn')), 10_000);
  })]));
  return session;
}

// ----- The trial-location map: stored trials and the local directions service -----

// Where the device stands in the trial-location walks: in the middle of the seeded trials.
export const TRIAL_DEVICE_POSITION = { latitude: 48.134, longitude: 11.56 };

// The location selector's card of the trial with this number.
export const trialCard = (trial) => `[data-class="AssessmentLocationSelectorCell"]:has-text("${trial}")`;

// A fresh home holding the trials that the seed program (tests/e2e/seed_trial_locations.cpp, with
// `seedArguments`) stores, and the device profile `device`.
export function seededTrialHome(seedProgram, prefix, seedArguments, device) {
  const home = freshFolder(prefix);
  const seeded = spawnSync(seedProgram, seedArguments, { env: { ...process.env, FTQ_HOME: home }, encoding: 'utf8' });
  if (seeded.status !== 0) throw new Error(`seeding failed:\n${seeded.stdout}${seeded.stderr}`);
  writeFileSync(join(home, 'device.json'), JSON.stringify(device));
  return home;
}

// The application on the home screen of `idiom`'s storyboard, asking the directions service for routes
// and map links, and drawing the map's tiles from `tiles` (a tile server of startTileServer) when given.
export function startTrialLocationApp(program, walkName, home, directions, tiles = null) {
  const storyboard = idiomOf(walkName) === 'pad' ? 'iPad' : 'Main';
  return startHost(program, [
    '--scene', `${storyboard}:HomeVC`,
    '--info', 'FTQDirectionsScheme=http', '--info', `FTQDirectionsHost=127.0.0.1:${directions.port}`,
    '--info', `FTQMapLinkHost=127.0.0.1:${directions.port}`,
    ...(tiles ? ['--info', `FTQMapTileURL=http://127.0.0.1:${tiles.port}/{z}/{x}/{y}.png`] : []),
  ], { home });
}

// A PNG of one pale pixel, which the map stretches over each tile.
const PALE_TILE = Buffer.from('iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAIAAACQd1PeAAAADElEQVR42mP4//8/AAX+Av4N70a4AAAAAElFTkSuQmCC',
  'base64');

// A tile server on a loopback port of its own: every tile is the same pale one; `requests` counts those asked
// for. close() ends it.
export async function startTileServer() {
  const tiles = { requests: 0 };
  const server = http.createServer((request, response) => {
    tiles.requests += 1;
    response.setHeader('Content-Type', 'image/png');
    response.end(PALE_TILE);
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  tiles.port = server.address().port;
  tiles.close = () => {
    server.closeAllConnections();
    server.close();
  };
  return tiles;
}

// ----- Plot photos: the plot table host and Chromium's own camera -----

// Chromium's own camera: a generated moving picture, given without asking.
export const FAKE_CAMERA = ['--use-fake-device-for-media-stream', '--use-fake-ui-for-media-stream'];

// The plot table host (plot_table_host.cpp) in a fresh home with the device profile `device`, showing a
// stored assessment (trial T1, order 1, DAA 14) of 3 treatments × 2 replications with one target.
export function startPlotTableHost(program, prefix, device) {
  const home = freshFolder(prefix);
  writeFileSync(join(home, 'device.json'), JSON.stringify(device));
  return startHost(program, ['--seed', '3x2'], { home });
}

// From the plot table to value entry of plot 101. The stored assessment is not dated today: the date is
// confirmed on the way.
export async function openValueEntryOfPlot101(page, address) {
  await page.goto(address);
  await waitForScreen(page, byId('plotGrid'));
  await page.locator(`${byId('plotGrid')} [data-kind="button"]`, { hasText: /^\s*101/ }).first().click();
  await page.waitForSelector(byId('yesButton'), { state: 'visible' });
  await page.click(byId('yesButton'));
  await waitForScreen(page, byId('valueGrid'));
  await page.waitForFunction((s) => document.querySelector(s)?.textContent.includes('101'), byId('plotHeading'));
}

// The settings folder of the home on a small tmpfs of its own (the tests run as root), with what it held:
// the store keeps its room while the settings file has none once filled. Null where mounting is refused.
export function settingsOnSmallDisk(home) {
  const folder = join(home, 'Library', 'Preferences');
  const kept = mkdtempSync(join(tmpdir(), 'ftq-settings-'));
  cpSync(folder, kept, { recursive: true });
  const mounted = spawnSync('mount', ['-t', 'tmpfs', '-o', 'size=1m,mode=0700', 'tmpfs', folder]);
  if (mounted.status === 0) cpSync(kept, folder, { recursive: true });
  rmSync(kept, { recursive: true, force: true });
  if (mounted.status !== 0) return null;
  const filler = join(folder, '.filler');
  return {
    // Takes every free byte, in ever smaller pieces down to a single one.
    fill() {
      const file = openSync(filler, 'a');
      const zeros = Buffer.alloc(64 * 1024);
      try {
        for (let piece = zeros.length; piece > 0; piece = Math.floor(piece / 2)) {
          try {
            while (writeSync(file, zeros, 0, piece) === piece);
          } catch (error) {
            if (error.code !== 'ENOSPC') throw error;
          }
        }
      } finally {
        closeSync(file);
      }
    },
    release: () => rmSync(filler, { force: true }),
    unmount: () => spawnSync('umount', ['-l', folder]),
  };
}

// The element of the view with this accessibility identifier.
export const byId = (identifier) => `[data-accessibility-id="${identifier}"]`;

// The labels and buttons shown on the device whose drawn text does not fit its frame: wider than it on one
// line (the text ends in an ellipsis), taller than the lines the view has, with a word broken over two
// lines, or touching a button's border or running into its rounded ends; and a map scale whose distance is
// wider than its bar. Each as "<view>: <text>".
export function cutTexts() {
  const cut = [];
  for (const box of document.querySelectorAll('#device .kind-label > .text, #device .kind-button > .text')) {
    const view = box.parentElement;
    const span = box.querySelector(':scope > span');
    const text = span?.textContent.trim();
    if (!text || view.getClientRects().length === 0 || getComputedStyle(view).visibility === 'hidden') continue;
    // One line is measured unrounded: the page draws an ellipsis for any part of a point too wide, which
    // whole-pixel widths can hide. (Wrapped lines let blanks hang past their end.)
    const wrapped = box.classList.contains('wrap');
    const drawn = document.createRange();
    drawn.selectNodeContents(span);
    const wider = wrapped ? span.scrollWidth > span.clientWidth + 1
      : drawn.getBoundingClientRect().width > span.getBoundingClientRect().width + 0.01;
    // Lines beyond the view's count, or beyond its height by more than half a line.
    const style = getComputedStyle(span);
    const line = parseFloat(style.lineHeight) || parseFloat(style.fontSize) * 1.2;
    const taller = wrapped && (span.scrollHeight > span.clientHeight + line / 2 ||
      span.offsetHeight > box.clientHeight + line / 2);
    // A word wider than its lines, which the page breaks in two ("Unterprobe" over "n").
    let brokenWord = false;
    if (wrapped) {
      // Measured with words kept whole and no blanks hanging past the end of a line.
      const { overflowWrap, whiteSpace } = span.style;
      Object.assign(span.style, { overflowWrap: 'normal', whiteSpace: 'pre-line' });
      brokenWord = drawn.getBoundingClientRect().width > span.getBoundingClientRect().width + 0.01;
      Object.assign(span.style, { overflowWrap, whiteSpace });
    }
    // A button's title that touches its border, or reaches into its rounded ends.
    let againstBorder = false;
    if (!wrapped && view.classList.contains('kind-button')) {
      const r = Math.min(parseFloat(getComputedStyle(view).borderTopLeftRadius) || 0, view.offsetHeight / 2);
      // How far in from the side the rounded corners reach at the text's top and bottom.
      const intoCorners = parseFloat(style.fontSize) / 2 - (view.offsetHeight / 2 - r);
      const curve = intoCorners > 0 ? r - Math.sqrt(Math.max(0, r * r - intoCorners * intoCorners)) : 0;
      const border = parseFloat(view.style.outlineWidth) || 0;
      if (border > 0 || curve > 1) {
        const scale = view.getBoundingClientRect().width / view.offsetWidth;
        const clearance = curve + border + (curve > 1 ? 4 : 2);
        againstBorder = drawn.getBoundingClientRect().width / scale > view.offsetWidth - 2 * clearance;
      }
    }
    if (wider || taller || brokenWord || againstBorder) {
      const name = view.dataset.accessibilityId || view.dataset.storyboardId || `${view.dataset.class} ${view.dataset.id}`;
      cut.push(`${name}: "${text}"`);
    }
  }
  // The map's scale writes its distance inside its bar, clear of the bar's end ticks.
  for (const scale of document.querySelectorAll('#device .map-scale')) {
    if (scale.getClientRects().length === 0) continue;
    const drawn = document.createRange();
    drawn.selectNodeContents(scale);
    const zoom = scale.getBoundingClientRect().width / scale.offsetWidth;
    if (drawn.getBoundingClientRect().width / zoom + 2 * 2 > scale.clientWidth) cut.push(`map scale: "${scale.textContent}"`);
  }
  return cut;
}

// A screenshot of what the page shows, then a check that no label or button there cuts its text (so the
// picture of a failing screen is kept).
export async function shootFitting(page, path) {
  await page.screenshot({ path });
  const cut = await page.evaluate(cutTexts);
  if (cut.length > 0) throw new Error(`texts cut on ${path}:\n  ${cut.join('\n  ')}`);
}

// An input from another device showing the application at `address` (no page of this browser): `event` on
// the view with the accessibility identifier `identifier` of the screen shown now.
export async function inputFromAnotherDevice(page, address, identifier, event) {
  const headers = { Authorization: `Bearer ${keyOf(address).token}` };
  // Sent from here, as a program of the person's own sends: to the host's address by number.
  address = loopbackOf(address);
  const { screen } = await (await page.request.get(new URL('/api/screen', address).href, { headers })).json();
  const find = (view) => (view.accessibilityIdentifier === identifier ? view : (view.subviews ?? []).map(find).find(Boolean));
  const view = find(screen.window);
  if (!view) throw new Error(`no view "${identifier}" on the screen`);
  const answer = await page.request.post(new URL('/api/input', address).href,
    { headers, data: { ...event, view: view.id } });
  if (!answer.ok()) throw new Error(`the ${event.type} on "${identifier}" was answered ${answer.status()}`);
}

// Waits until the script text `expression` is true in the page, looked at every frame, for at most
// `timeoutMs`. It is evaluated from here, as the browser's tools evaluate: a text given to
// page.waitForFunction is compiled by the page itself once it has to wait, which the page's policy refuses.
export function waitForExpression(page, expression, timeoutMs = 15_000) {
  return page.evaluate(`new Promise((resolve, reject) => {
    const limit = setTimeout(() => reject(new Error('not true within ${timeoutMs} ms')), ${timeoutMs});
    const look = () => {
      if (${expression}) {
        clearTimeout(limit);
        resolve();
      } else {
        requestAnimationFrame(look);
      }
    };
    look();
  })`);
}

// Waits for a screen that shows `selector` once no progress overlay covers it.
export async function waitForScreen(page, selector) {
  await page.waitForSelector(selector);
  await page.waitForSelector('[data-kind="progressOverlay"]', { state: 'detached' });
}

// Waits until the camera screen shows the browser camera's live picture: its video plays and the page has
// presented frames of it (a stream that has only just started still paints black).
export async function waitForCameraPicture(page) {
  // Frames count from this wait on: a camera opened again shows the video it showed before.
  const before = await page.evaluate(
    () => Number(document.querySelector('[data-kind="cameraPreview"] video')?.dataset.presentedFrames ?? 0));
  await page.waitForFunction((before) => {
    const video = document.querySelector('[data-kind="cameraPreview"] video');
    if (!video || video.videoWidth === 0 || video.paused) return false;
    if (video.dataset.presentedFrames === undefined) {
      video.dataset.presentedFrames = '0';
      const count = () => {
        video.dataset.presentedFrames = String(Number(video.dataset.presentedFrames) + 1);
        video.requestVideoFrameCallback(count);
      };
      video.requestVideoFrameCallback(count);
    }
    return Number(video.dataset.presentedFrames) >= before + 3;
  }, before);
}

// Answers the system's access question with the button `answer`, and waits for the question to go.
export async function answerPrompt(page, answer) {
  await page.click(byId(answer));
  await page.waitForSelector(byId('systemPrompt'), { state: 'detached' });
}

// Holds a finger on the first element of `selector` until the library's card menu shows, then lifts it.
export async function longPressForCardMenu(page, selector) {
  const box = await page.locator(selector).first().boundingBox();
  await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
  await page.mouse.down();
  await page.waitForSelector(byId('openButton'), { state: 'visible' });
  await page.mouse.up();
}

// The card menu's plain duplicate of the first card of `selector`: the naming screen's greeting closed, the
// DAA `daa` typed in place of the one shown, the copy confirmed. A walk that keeps pictures of the open card
// menu and of the filled-in naming screen takes them in `shootMenu` and `shootNaming`.
export async function duplicateCard(page, selector, daa, { shootMenu, shootNaming } = {}) {
  const tap = (identifier) => page.locator(byId(identifier)).last().click();
  await longPressForCardMenu(page, selector);
  await shootMenu?.();
  await tap('duplicateButton');
  await page.waitForSelector(byId('okButton'));
  await tap('okButton');
  await page.waitForSelector(byId('okButton'), { state: 'detached' });
  await tap('daaField');
  for (let i = 0; i < 4; ++i) await page.keyboard.press('Backspace');
  await page.keyboard.type(daa);
  await shootNaming?.();
  await tap('nextButton');
  await page.waitForSelector(byId('yesButton'));
  await tap('yesButton');
}

// Runs named steps in order, printing "ok"/"not ok" for each; the first failure ends the walk (after
// `onFailure`, e.g. a screenshot of what the browser shows). summary() is the closing count line.
export class Steps {
  constructor(onFailure = async () => {}) {
    this.passed = 0;
    this.failed = 0;
    this.onFailure = onFailure;
  }

  async run(name, action) {
    stepUnderWay = name;
    try {
      await action();
      await expectNothingAmissOnPages();
      this.passed += 1;
      console.log(`ok - ${name}`);
    } catch (error) {
      this.failed += 1;
      console.log(`not ok - ${name}\n  ${String(error.stack || error).replaceAll('\n', '\n  ')}`);
      for (const report of programReports()) console.log(report);
      await this.onFailure().catch(() => {});
      throw error;
    } finally {
      stepUnderWay = null;
    }
  }

  summary() {
    return `${this.passed} passed, ${this.failed} failed`;
  }

  succeeded() {
    return this.failed === 0 && this.passed > 0;
  }
}

// ----- One browser test per process -----

// The browser of this process's test, once runInBrowser has opened it: its context and first page.
export let context;
export let page;

let testSteps;
let screenshotsFolder;

// This process's browser test: `programs` names the programs it is given, each required
// ({ host: 'plot_table_host' } reads --host <plot_table_host>), beside --screenshots <folder>, whose pictures
// of an earlier run are removed (only the pictures: the folder may hold other tests' folders). Returns the
// options read, the named steps (a failing one leaves failed.png), and shoot(name), a screenshot of the page
// whose texts must fit.
export function browserTest(programs) {
  const wanted = { ...programs, screenshots: 'folder' };
  const { values: options } = parseArgs({
    options: Object.fromEntries(Object.keys(wanted).map((name) => [name, { type: 'string' }])),
  });
  if (Object.keys(wanted).some((name) => !options[name])) {
    const usage = Object.entries(wanted).map(([name, what]) => `--${name} <${what}>`).join(' ');
    console.error(`usage: node ${basename(process.argv[1])} ${usage}`);
    process.exit(2);
  }
  screenshotsFolder = options.screenshots;
  mkdirSync(screenshotsFolder, { recursive: true });
  for (const name of readdirSync(screenshotsFolder)) {
    if (name.endsWith('.png')) rmSync(join(screenshotsFolder, name));
  }
  const shoot = (name) => shootFitting(page, join(screenshotsFolder, name));
  testSteps = new Steps(() => shoot('failed.png'));
  return { options, steps: testSteps, shoot };
}

// Opens the browser (with any further flags), runs `body`, and ends the process: the hosts are stopped,
// `cleanUp` runs, the browser is closed, the fresh folders removed, the summary printed, and the exit code
// is 0 only when every step passed and `body` went to its end (a run that breaks off between steps fails
// too).
export async function runInBrowser(body, { hosts = [], extraFlags = [], cleanUp } = {}) {
  let finished = false;
  try {
    const profilePrefix = `ftq-${basename(process.argv[1], '.mjs')}-chromium-`;
    ({ context, page } = await openBrowser(profilePrefix, extraFlags));
    await body();
    finished = true;
  } catch (error) {
    if (testSteps.failed === 0) {
      console.log(`not ok - the run could not go on\n  ${String(error.stack || error).replaceAll('\n', '\n  ')}`);
      for (const report of programReports()) console.log(report);
    }
  } finally {
    for (const host of hosts) host.child.kill('SIGTERM');
    await cleanUp?.();
    await context?.close().catch(() => {});
    removeFreshFolders();
  }
  console.log(testSteps.summary());
  console.log(`screenshots: ${screenshotsFolder}`);
  exitWhenPrinted(finished && testSteps.succeeded() ? 0 : 1);
}

// Walks `walk` on a phone, then on a tablet (the page resized), then again on a German phone and an English
// tablet, in one browser, and ends the process as runInBrowser does. `walk` receives the walk's name (see
// deviceOf); `opened` runs once the browser is open, `beforeTablet` before each walk on a tablet.
export async function walkOnPhoneAndTablet(walk, { opened, beforeTablet, ...running } = {}) {
  await runInBrowser(async () => {
    await opened?.();
    for (const walkName of ['phone', 'pad', 'phone-de', 'pad-en']) {
      const tablet = idiomOf(walkName) === 'pad';
      await page.setViewportSize(tablet ? TABLET_VIEWPORT : PHONE_VIEWPORT);
      if (tablet) await beforeTablet?.();
      await walk(walkName);
    }
  }, running);
}
