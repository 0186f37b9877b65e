// The plot table in a real browser (Debian's Chromium, headless, driven by playwright-core) on a device whose
// storage is full, on a phone and a tablet in English and German: a plot move and a treatment move that
// cannot be saved are undone and the person is told; after a restart the layout is the one shown. Then a key
// press and a memo in value entry, the lock switch and a plain duplicate in the library, each on a full
// disk: the screen shows what is stored, the person is told, the application goes on answering, and the same
// action works once there is room; and the camera's access answer, which holds for the run and is told as
// not kept. A screenshot of each step.
//
//   node plot_full_disk_test.mjs --host <plot_table_host> --screenshots <folder>
//
// The host's container is a small tmpfs of its own (the tests run as root), its Documents folder (the
// store) a second one, filled up by the test once the plot table shows. Where mounting is not permitted the test says so and is skipped (exit status 77).
//
// It never sleeps: every wait is for a selector or a condition, bounded by a time-out.

import { spawnSync } from 'node:child_process';
import { closeSync, mkdirSync, mkdtempSync, openSync, rmSync, writeFileSync, writeSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

import { browserTest, byId, deviceOf, duplicateCard, freshFolder, inDeviceLanguage, page, startHost, stopHost, walkOnPhoneAndTablet } from './harness.mjs';
import { chooseOption, expectGrid, tapPlot, waitForPlotTable } from './plot_table_page.mjs';

const { options, steps, shoot } = browserTest({ host: 'plot_table_host' });

const SKIPPED = 77;
const DISK_SIZE = '2m';

// ----- A small disk of the walk's own -----

const mounted = new Set();

function mountSmallDisk(folder) {
  const result = spawnSync('mount', ['-t', 'tmpfs', '-o', `size=${DISK_SIZE},mode=0700`, 'tmpfs', folder], { encoding: 'utf8' });
  if (result.status !== 0) return `a small tmpfs cannot be mounted here: ${(result.stderr || result.error || '').toString().trim()}`;
  mounted.add(folder);
  return null;
}

function unmountSmallDisk(folder) {
  if (!mounted.delete(folder)) return;
  spawnSync('umount', ['-l', folder]);
}

const fillerOf = (folder) => join(folder, '.filler');

// Takes every free byte, in ever smaller pieces down to a single one.
function fill(folder) {
  const file = openSync(fillerOf(folder), 'a');
  const zeros = Buffer.alloc(64 * 1024);
  try {
    for (let piece = zeros.length; piece > 0; piece = Math.floor(piece / 2)) {
      for (;;) {
        try {
          if (writeSync(file, zeros, 0, piece) < piece) break;
        } catch (error) {
          if (error.code !== 'ENOSPC') throw error;
          break;
        }
      }
    }
  } finally {
    closeSync(file);
  }
}

const release = (folder) => rmSync(fillerOf(folder), { force: true });

// ----- The walk -----

const running = new Set();

const SEEDED = ['201/1 202/2 203/3', '101/1 102/2 103/3'];

const notSavedText = (walkName) => inDeviceLanguage(walkName,
  'The change of the plot layout could not be saved. Free some storage on the device and try again.',
  'Die Änderung der Parzellenanordnung konnte nicht gesichert werden. Geben Sie Speicher auf dem Gerät frei und versuchen Sie es erneut.');

async function expectNotSavedAlert(walkName) {
  await page.waitForSelector(`[data-kind="label"]:has-text(${JSON.stringify(notSavedText(walkName))})`, { state: 'visible' });
  await page.waitForSelector(byId('yesButton'), { state: 'visible' });
}

async function closeAlert() {
  await page.click(byId('yesButton'));
  await page.waitForSelector(byId('yesButton'), { state: 'detached' });
}

const storageFullText = (walkName) => inDeviceLanguage(walkName,
  "The device's storage is full: this change was not kept. Free some storage on the device and try again.",
  'Der Speicher des Geräts ist voll: Diese Änderung wurde nicht gesichert. Geben Sie Speicher auf dem Gerät frei und versuchen Sie es erneut.');

async function expectStorageFullAlert(walkName) {
  await page.waitForSelector(`[data-kind="label"]:has-text(${JSON.stringify(storageFullText(walkName))})`, { state: 'visible' });
  await page.waitForSelector(byId('yesButton'), { state: 'visible' });
}

// Clicks the element of that identifier on the screen on top: screens below stay in the page with buttons of
// the same identifiers.
const tap = (identifier) => page.locator(byId(identifier)).last().click();

const firstValueIs = (value) => page.waitForFunction(([selector, text]) =>
  document.querySelector(`${selector} [data-kind="button"]`)?.textContent.trim() === text, [byId('valueGrid'), value]);

const memoIs = (text) => page.waitForFunction(([selector, value]) =>
  (document.querySelector(selector)?.textContent ?? '').trim() === value, [byId('memoText'), text]);

const lockSwitchIs = (on) => page.waitForFunction(([selector, checked]) =>
  document.querySelector(selector)?.getAttribute('aria-checked') === checked, [byId('lockSwitch'), String(on)]);

const CARD = '[data-class="AssessmentCollectionCell"]';
const cardCount = (count) => page.waitForFunction(([selector, n]) => document.querySelectorAll(selector).length === n,
                                                  [CARD, count]);

// The card menu's plain duplicate of the first card under the DAA 21.
const duplicateFirstCard = () => duplicateCard(page, CARD, '21');

async function walk(walkName) {
  const home = freshFolder(`ftq-plot-full-disk-${walkName}-`);
  const refusal = mountSmallDisk(home);
  if (refusal) throw new Error(refusal);
  // The store on a small disk of its own, so that it can be full while the settings file has room.
  const documents = join(home, 'Documents');
  mkdirSync(documents);
  const documentsRefusal = mountSmallDisk(documents);
  if (documentsRefusal) throw new Error(documentsRefusal);
  const fillAll = () => [documents, home].forEach(fill);
  const releaseAll = () => [documents, home].forEach(release);
  try {
    // The camera not yet allowed, and a picture that needs no camera of the browser's.
    writeFileSync(join(home, 'device.json'), JSON.stringify({ ...deviceOf(walkName), cameraAccess: 'notDetermined',
                                                              cameraSource: 'testPattern' }));
    let host = await startHost(options.host, ['--seed', '3x2'], { home });
    running.add(host);

    await steps.run(`${walkName}: the plot table shows the field map`, async () => {
      await page.goto(host.address);
      await waitForPlotTable(page);
      await expectGrid(page, SEEDED);
    });

    await steps.run(`${walkName}: on a full disk a plot move is undone and the person is told`, async () => {
      fill(home);
      await chooseOption(page, 'movePlotButton');
      await tapPlot(page, '101');
      await tapPlot(page, '103');
      await expectNotSavedAlert(walkName);
      await expectGrid(page, SEEDED);
      await shoot(`${walkName}-01-plot-move-not-saved.png`);
      await closeAlert();
    });

    await steps.run(`${walkName}: on a full disk a treatment move is undone and the person is told`, async () => {
      await chooseOption(page, 'moveTreatmentButton');
      await tapPlot(page, '101');
      await tapPlot(page, '203');
      await expectNotSavedAlert(walkName);
      await expectGrid(page, SEEDED);
      await closeAlert();
      await shoot(`${walkName}-02-treatment-move-undone.png`);
    });

    await steps.run(`${walkName}: after a restart with room again the layout is the one shown`, async () => {
      release(home);
      running.delete(host);
      await stopHost(host);
      await page.waitForSelector('body[data-host="away"]');
      host = await startHost(options.host, ['--seed', '3x2'], { home, port: host.port });
      running.add(host);
      // The new address is the new start's own origin: the page loads anew there.
      await page.goto(host.address);
      await waitForPlotTable(page);
      await expectGrid(page, SEEDED);
      await shoot(`${walkName}-03-after-restart.png`);
    });

    await steps.run(`${walkName}: on a full disk a key press in value entry is undone and the person is told`, async () => {
      await tapPlot(page, '101');
      await page.waitForSelector(byId('yesButton'), { state: 'visible' });
      await page.click(byId('yesButton'));  // the date, stored with room
      await page.waitForSelector(byId('valueGrid'), { state: 'visible' });
      await page.click(byId('key5'));
      await firstValueIs('5');
      fillAll();
      await page.click(byId('key7'));
      await expectStorageFullAlert(walkName);
      await firstValueIs('5');
      await shoot(`${walkName}-04-key-press-not-kept.png`);
      await closeAlert();
    });

    await steps.run(`${walkName}: on a full disk a memo is undone and the person is told`, async () => {
      await page.click(byId('memoButton'));
      await page.waitForSelector(byId('memoText'), { state: 'visible' });
      await page.keyboard.type('w');
      await expectStorageFullAlert(walkName);
      await memoIs('');
      await shoot(`${walkName}-05-memo-not-kept.png`);
      await closeAlert();
    });

    await steps.run(`${walkName}: on a full disk the camera's access answer holds for now and the person is told`, async () => {
      await page.click(byId('cameraButton'));
      await page.waitForSelector(byId('systemPrompt.allow'), { state: 'visible' });
      await page.click(byId('systemPrompt.allow'));
      const notKept = inDeviceLanguage(walkName, 'Your Answer Was Not Saved', 'Deine Antwort wurde nicht gesichert');
      await page.waitForSelector(`${byId('systemNotice')} :text("${notKept}")`, { state: 'visible' });
      await page.waitForSelector('[data-kind="cameraPreview"]');  // allowed until the application ends
      await shoot(`${walkName}-05b-camera-answer-not-kept.png`);
      await page.click(byId('systemNotice.ok'));
      await page.waitForSelector(byId('systemNotice'), { state: 'detached' });
      await tap('backButton');
      await page.waitForSelector('[data-kind="cameraPreview"]', { state: 'detached' });
      await page.waitForSelector(byId('valueGrid'), { state: 'visible' });
    });

    await steps.run(`${walkName}: with room again the same memo and key are kept`, async () => {
      releaseAll();
      await page.click(byId('memoButton'));
      await page.waitForSelector(byId('memoText'), { state: 'visible' });
      await page.keyboard.type('w');
      await memoIs('w');
      await page.keyboard.press('Enter');
      await page.waitForSelector(byId('memoText'), { state: 'hidden' });
      await page.locator(`${byId('valueGrid')} [data-kind="button"]`).first().click();
      await page.click(byId('key5'));
      await page.click(byId('key7'));
      await firstValueIs('57');
      if (await page.$(byId('yesButton'))) throw new Error('an alert stands over value entry');
      await shoot(`${walkName}-06-kept-with-room.png`);
      await tap('backButton');
      await waitForPlotTable(page);
    });

    await steps.run(`${walkName}: on a full disk the lock switch goes back and the person is told`, async () => {
      fillAll();
      await page.click(byId('lockSwitch'));
      await expectStorageFullAlert(walkName);
      await lockSwitchIs(false);
      await shoot(`${walkName}-07-lock-not-kept.png`);
      await closeAlert();
      await lockSwitchIs(false);
    });

    await steps.run(`${walkName}: with room again the lock switch locks, and unlocks`, async () => {
      releaseAll();
      await page.click(byId('lockSwitch'));
      await lockSwitchIs(true);
      await page.waitForSelector(byId('noButton'), { state: 'visible' });  // the offer to mail it
      await shoot(`${walkName}-08-locked-with-room.png`);
      await page.click(byId('noButton'));
      await page.waitForSelector(byId('noButton'), { state: 'detached' });
      await page.click(byId('lockSwitch'));
      await page.waitForSelector(byId('okButton'), { state: 'visible' });
      await page.click(byId('okButton'));
      await page.waitForSelector(byId('okButton'), { state: 'detached' });
      await lockSwitchIs(false);
    });

    await steps.run(`${walkName}: on a full disk a plain duplicate is not made and the person is told`, async () => {
      await tap('backButton');
      await tap('storedAssessments');
      await cardCount(1);
      fill(documents);  // the store has no room; the settings file has
      await duplicateFirstCard();
      await expectStorageFullAlert(walkName);
      await shoot(`${walkName}-09-duplicate-not-kept.png`);
      await closeAlert();
      await tap('backButton');
      await cardCount(1);
      await page.waitForSelector('[data-kind="progressOverlay"]', { state: 'detached' });
      await shoot(`${walkName}-10-library-unchanged.png`);
    });

    await steps.run(`${walkName}: with room again the same duplicate is made`, async () => {
      release(documents);
      await duplicateFirstCard();
      await cardCount(2);
      await page.waitForSelector(`${CARD}:has-text("21DAA")`);
      await page.waitForSelector('[data-kind="progressOverlay"]', { state: 'detached' });
      await shoot(`${walkName}-11-duplicated-with-room.png`);
    });

    running.delete(host);
    await stopHost(host);
  } finally {
    unmountSmallDisk(documents);
    unmountSmallDisk(home);
  }
}

// Without the right to mount there is nothing to walk.
const probe = mkdtempSync(join(tmpdir(), 'ftq-plot-full-disk-probe-'));
const refusal = mountSmallDisk(probe);
unmountSmallDisk(probe);
rmSync(probe, { recursive: true, force: true });
if (refusal) {
  console.log(`# skipped: ${refusal}; this test needs root and the right to mount`);
  process.exit(SKIPPED);
}

await walkOnPhoneAndTablet(walk, {
  hosts: running,
  cleanUp: async () => {
    for (const host of running) host.child.kill('SIGTERM');
    for (const folder of [...mounted]) unmountSmallDisk(folder);
  },
});
