// What the person has stored survives two mishaps of the container, in a real browser on a phone and on a
// tablet, each in English and German:
// - another SQLite file's log beside the store (a store put back from a backup without its own log): the
//   application starts and tells the person, in the device's language, that the changes kept beside the
//   store were not taken in and the file they are kept in; the library lists the four stored assessments,
//   the log is kept aside as "VRDCoreData.sqlite-wal.damaged-1" with its index, and the store file still
//   holds the four;
// - a second start of the application on the same container, on another port: it ends with a non-zero
//   status and a message naming the container, writes nothing there, and the first keeps serving its page.
// A screenshot of each screen.
//
//   node container_guard_test.mjs --app <signed_in_host> --second <ftq> --seed <seed_trial_locations>
//                                 --screenshots <folder>
//
// It never sleeps: every wait is for a selector, a condition or a program's end, bounded by a time-out.

import { execFileSync, spawn } from 'node:child_process';
import { createHash } from 'node:crypto';
import { existsSync, readdirSync, readFileSync, statSync, writeFileSync } from 'node:fs';
import { join, relative } from 'node:path';

import { browserTest, byId, deviceOf, freshFolder, inDeviceLanguage, page, startHost, stopHost, waitForScreen,
  walkOnPhoneAndTablet } from './harness.mjs';

const { options, steps, shoot } = browserTest({ app: 'signed_in_host', second: 'ftq', seed: 'seed_trial_locations' });

const CARD = '[data-class="AssessmentCollectionCell"]';
const SEEDED_TRIALS = ['NORTH-7', 'WEST-3', 'NOGPS-1', 'FAR-20'];  // newest first, as the library lists them
const SECOND_START_LIMIT_MS = 15_000;

const hosts = [];

// Clicks the element of that identifier on the screen on top (screens below stay in the page).
const tap = (identifier) => page.locator(byId(identifier)).last().click();

// A fresh container holding the four seeded assessments, their store closed with another file's log left
// beside it; and the device of the walk.
function containerWithStrayLog(walkName) {
  const home = freshFolder(`ftq-guard-${walkName}-`);
  const seeded = execFileSync(options.seed, ['--far', '--stray-log'], { env: { ...process.env, FTQ_HOME: home },
    encoding: 'utf8' });
  if (!seeded.includes(`stored ${SEEDED_TRIALS.length} assessments`)) throw new Error(`seeding said: ${seeded}`);
  writeFileSync(join(home, 'device.json'), JSON.stringify(deviceOf(walkName)));
  return home;
}

const storeFile = (home) => join(home, 'Documents', 'VRDCoreData.sqlite');

// The library's cards as the page shows them, once it shows `count` of them.
async function libraryCards(count) {
  await page.waitForFunction(([selector, n]) => document.querySelectorAll(selector).length === n, [CARD, count]);
  return page.$$eval(`${CARD} [data-accessibility-id="cardName"]`, (labels) =>
    labels.map((label) => label.textContent.trim()));
}

async function expectSeededCards() {
  const names = await libraryCards(SEEDED_TRIALS.length);
  if (names.join() !== SEEDED_TRIALS.join()) throw new Error(`the cards read ${names}`);
}

// Every file under `folder`: its size, last change and a digest of its bytes, by path.
function filesUnder(folder) {
  const files = {};
  for (const entry of readdirSync(folder, { recursive: true, withFileTypes: true })) {
    if (!entry.isFile()) continue;
    const path = join(entry.parentPath ?? entry.path, entry.name);
    const { size, mtimeMs } = statSync(path);
    const digest = createHash('sha256').update(readFileSync(path)).digest('hex');
    files[relative(folder, path)] = `${size} bytes, changed ${mtimeMs}, ${digest}`;
  }
  return files;
}

function expectSameFiles(before, after) {
  const changed = [...new Set([...Object.keys(before), ...Object.keys(after)])]
    .filter((path) => before[path] !== after[path])
    .map((path) => `${path}: ${before[path] ?? 'none'} → ${after[path] ?? 'none'}`);
  if (changed.length > 0) throw new Error(`the container changed:\n  ${changed.join('\n  ')}`);
}

// Starts the application on the container `home` and resolves with its exit status and what it printed once
// it ends. One that serves the container instead (it prints its address), or does not end in time, is ended
// and is an error.
function startRefused(home) {
  return new Promise((resolve, reject) => {
    const child = spawn(options.second, ['--port', '0'], { env: { ...process.env, FTQ_HOME: home },
      stdio: ['ignore', 'pipe', 'pipe'] });
    let output = '';
    const fail = (why) => {
      clearTimeout(limit);
      child.kill('SIGKILL');
      reject(new Error(`${why}; it printed:\n${output}`));
    };
    const limit = setTimeout(() => fail(`the second start did not end within ${SECOND_START_LIMIT_MS / 1000} s`),
      SECOND_START_LIMIT_MS);
    const read = (chunk) => {
      output += chunk;
      if (/Open http:\/\/\S+ in a browser/.test(output)) fail('the second start serves the container too');
    };
    child.stdout.on('data', read);
    child.stderr.on('data', read);
    child.once('error', (error) => fail(`the second start could not be made: ${error.message}`));
    child.once('close', (code, signal) => {
      clearTimeout(limit);
      resolve({ code, signal, output });
    });
  });
}

async function walk(walkName) {
  const home = containerWithStrayLog(walkName);
  const strayLog = readFileSync(`${storeFile(home)}-wal`);
  const app = await startHost(options.app, [], { home });
  hosts.push(app);

  await steps.run(`${walkName}: a store started beside another file's log lists its four assessments`, async () => {
    await page.goto(app.address);
    const notTakenIn = inDeviceLanguage(walkName, 'were not taken in', 'wurden nicht übernommen');
    await page.waitForFunction((text) => document.body.innerText.includes(text), notTakenIn);
    const told = await page.evaluate(() => document.body.innerText);
    if (!told.includes('VRDCoreData.sqlite-wal.damaged-1')) throw new Error(`the notice does not name the file:\n${told}`);
    await shoot(`${walkName}-00-log-set-aside.png`);
    await tap('yesButton');
    await page.waitForFunction((text) => !document.body.innerText.includes(text), notTakenIn);
    await tap('storedAssessments');
    await expectSeededCards();
    await waitForScreen(page, CARD);
    await shoot(`${walkName}-01-library.png`);
    const keptLog = `${storeFile(home)}-wal.damaged-1`;
    if (!existsSync(keptLog) || !readFileSync(keptLog).equals(strayLog)) {
      throw new Error(`the other file's log is not kept as ${keptLog}`);
    }
    if (!/VRDCoreData\.sqlite-wal is not the log of .* kept as VRDCoreData\.sqlite-wal\.damaged-1/.test(app.output())) {
      throw new Error(`the host did not say the log was set aside:\n${app.output()}`);
    }
  });

  await steps.run(`${walkName}: a second start on the container ends with its message and writes nothing`,
    async () => {
      const before = filesUnder(home);
      const { code, signal, output } = await startRefused(home);
      if (code === 0 || signal) throw new Error(`the second start ended with ${code ?? signal}:\n${output}`);
      if (!output.includes(`The container ${home} is in use by another running application (process ${app.child.pid})`)) {
        throw new Error(`the second start's message does not name the container and its holder:\n${output}`);
      }
      expectSameFiles(before, filesUnder(home));
    });

  await steps.run(`${walkName}: the first start still answers a tap and shows the same four`, async () => {
    await page.click(`${CARD}:has-text("WEST-3")`);
    await waitForScreen(page, byId('plotGrid'));
    await shoot(`${walkName}-02-plot-table.png`);
    await tap('backButton');
    await expectSeededCards();
    await shoot(`${walkName}-03-library-again.png`);
  });

  await steps.run(`${walkName}: after the end the store file holds the four and the other log is kept`, async () => {
    await stopHost(hosts.pop());
    const trials = execFileSync('sqlite3', [storeFile(home), 'SELECT ZTRIALNUMBER FROM ZASSESSMENT ORDER BY ZTRIALNUMBER'],
      { encoding: 'utf8' }).trim().split('\n');
    if (trials.join() !== [...SEEDED_TRIALS].sort().join()) throw new Error(`the store holds ${trials}`);
    if (!readFileSync(`${storeFile(home)}-wal.damaged-1`).equals(strayLog)) throw new Error('the kept log changed');
  });
}

await walkOnPhoneAndTablet(walk, { hosts });
