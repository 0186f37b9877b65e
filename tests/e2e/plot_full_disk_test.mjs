// The plot table in a real browser (Debian's Chromium, headless, driven by playwright-core) on a device whose
// storage is full, on a phone and a tablet in English and German: a plot move and a treatment move that
// cannot be saved are undone and the person is told; after a restart the layout is the one shown. A
// screenshot of each step.
//
//   node plot_full_disk_test.mjs --host <plot_table_host> --screenshots <folder>
//
// The host's container is a small tmpfs of its own (the tests run as root), filled up by the test once the
// plot table shows. Where mounting is not permitted the test says so and is skipped (exit status 77).
//
// It never sleeps: every wait is for a selector or a condition, bounded by a time-out.

import { spawnSync } from 'node:child_process';
import { closeSync, mkdtempSync, openSync, rmSync, writeFileSync, writeSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

import { browserTest, byId, deviceOf, freshFolder, inDeviceLanguage, page, startHost, stopHost, walkOnPhoneAndTablet } from './harness.mjs';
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

async function walk(walkName) {
  const home = freshFolder(`ftq-plot-full-disk-${walkName}-`);
  const refusal = mountSmallDisk(home);
  if (refusal) throw new Error(refusal);
  try {
    writeFileSync(join(home, 'device.json'), JSON.stringify(deviceOf(walkName)));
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
      host = await startHost(options.host, ['--seed', '3x2'], { home, port: host.port });
      running.add(host);
      await page.goto(host.address);
      await waitForPlotTable(page);
      await expectGrid(page, SEEDED);
      await shoot(`${walkName}-03-after-restart.png`);
    });

    running.delete(host);
    await stopHost(host);
  } finally {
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
