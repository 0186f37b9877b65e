// The plot table's controls in a real browser (Debian's Chromium, headless, driven by playwright-core), on a
// phone and on a tablet: the assessment's GPS position refused, allowed in the settings with the refusal
// left standing and then recorded, the heat map opened and stepped through its two targets, then the
// assessment locked and mailed: the message waits in the outbox with the CSV. A screenshot of each step.
//
//   node plot_controls_test.mjs --host <plot_table_host> --screenshots <folder>
//
// The test host (plot_table_host.cpp) stores an assessment of 3 treatments × 2 replications with two
// targets and a value for every plot; the device stands at 52.5, 13.4, its location refused at first, and has a mail account
// without an outgoing server, so that sent mail stays in the outbox.
//
// It never sleeps: every wait is for a selector, a condition or a download, bounded by a time-out.

import { readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';

import { browserTest, byId, deviceOf, freshFolder, inDeviceLanguage, page, startHost, stopHost, waitForExpression, walkOnPhoneAndTablet } from './harness.mjs';
import { textIs, waitForPlotTable } from './plot_table_page.mjs';

const { options, steps, shoot } = browserTest({ host: 'plot_table_host' });

const DEVICE = {
  locationAuthorization: 'denied',
  location: { latitude: 52.5, longitude: 13.4 },
  mailAccount: { address: 'field.tester@example.org', name: 'Field Tester' },
};

const running = new Set();
const textOf = (selector) => page.evaluate((s) => document.querySelector(s)?.textContent.trim() ?? null, selector);

// The legend texts of the heat map's visible rows, range 1 to 4 ("" for a hidden row).
function readLegend() {
  return [1, 2, 3, 4].map((range) => {
    const row = document.querySelector(`[data-accessibility-id="heatLegend${range}"]`);
    const text = document.querySelector(`[data-accessibility-id="heatRange${range}"]`);
    const shown = row && getComputedStyle(row).display !== 'none' && row.getBoundingClientRect().height > 0;
    return shown ? text?.textContent.trim() ?? '' : '';
  });
}

async function expectLegend(texts) {
  try {
    await waitForExpression(page, `JSON.stringify((${readLegend.toString()})()) === ${JSON.stringify(JSON.stringify(texts))}`);
  } catch (error) {
    throw new Error(`the legend reads ${JSON.stringify(await page.evaluate(readLegend))}, not ${JSON.stringify(texts)}`);
  }
}

async function walk(idiom) {
  const home = freshFolder(`ftq-plot-controls-${idiom}-`);
  writeFileSync(join(home, 'device.json'), JSON.stringify({ ...deviceOf(idiom), ...DEVICE }));
  const host = await startHost(options.host, ['--seed', '3x2', '--targets', '2', '--values'], { home });
  running.add(host);

  await steps.run(`${idiom}: without location access GPS says so`, async () => {
    await page.goto(host.address);
    await waitForPlotTable(page);
    await page.click(byId('locationButton'));
    await page.waitForSelector(`${byId('alert')}:has-text("${inDeviceLanguage(idiom, 'Location access is off',
      'Standortzugriff ist aus')}")`);
    await shoot(`${idiom}-00-gps-refused.png`);
  });

  await steps.run(`${idiom}: allowed in the settings, GPS asks, records the position and says so`, async () => {
    // The person leaves the refusal standing, allows the location on the settings page and comes back.
    await page.goto(new URL('/settings', host.address).href);
    await page.waitForSelector('body[data-ready="true"]');
    await page.click('[data-access="location"] [data-answer="whenInUse"]');
    await page.waitForSelector('[data-access="location"] [data-answer="whenInUse"][aria-checked="true"]');
    await page.click('#back');
    await page.waitForURL((url) => url.pathname === '/');
    await page.waitForSelector(byId('yesButton'), { state: 'visible' });
    await page.waitForSelector(byId('alert'), { state: 'detached' });
    await shoot(`${idiom}-01-gps-question.png`);
    await page.click(byId('yesButton'));
    await page.waitForSelector(byId('yesButton'), { state: 'detached' });
    // The notice names the assessment and closes by itself.
    const named = inDeviceLanguage(idiom, 'T1_Ass 1_14DAA', 'T1_Bon 1_14DAA');
    await page.waitForFunction((name) => document.body.textContent.includes(name), named);
    await page.waitForFunction((selector) =>
      (document.querySelector(selector)?.style.backgroundImage ?? '').includes('location_check2'), byId('locationButton'));
    await shoot(`${idiom}-02-gps-recorded.png`);
    await page.waitForFunction((name) => !document.body.textContent.includes(name), named);
  });

  await steps.run(`${idiom}: the heat map colours the first target's plots in four ranges`, async () => {
    await page.click(byId('heatMapButton'));
    await page.waitForSelector(byId('heatMap'));
    await page.waitForSelector('[data-kind="progressOverlay"]', { state: 'detached' });
    await page.waitForFunction((selector) => document.querySelector(selector)?.textContent.trim().endsWith('_EC ALOMY'),
      byId('screenTitle'));
    await expectLegend(['', '1-3', '4', '5-6']);
    await shoot(`${idiom}-03-heat-map-target-1.png`);
  });

  await steps.run(`${idiom}: the next target redraws the map with its own ranges, and back again`, async () => {
    await page.click(byId('nextTargetButton'));
    await page.waitForFunction((selector) => document.querySelector(selector)?.textContent.trim().endsWith('_PE N-A'),
      byId('screenTitle'));
    await expectLegend(['', '2-6', '7-8', '10-12']);
    await shoot(`${idiom}-04-heat-map-target-2.png`);
    await page.click(byId('nextTargetButton'));
    await expectLegend(['', '2-6', '7-8', '10-12']);
    await page.click(byId('previousTargetButton'));
    await expectLegend(['', '1-3', '4', '5-6']);
    await page.click(byId('backButton'));
    await waitForPlotTable(page);
  });

  await steps.run(`${idiom}: the lock switch locks the assessment and offers to mail it`, async () => {
    await page.click(byId('lockSwitch'));
    await page.waitForSelector(byId('yesButton'), { state: 'visible' });
    await shoot(`${idiom}-05-lock-mail-offer.png`);
    await page.click(byId('yesButton'));
    await page.waitForSelector(byId('mail.composer'), { state: 'visible' });
    const attachment = await textOf(byId('mail.attachment.0'));
    if (!new RegExp(inDeviceLanguage(idiom, 'T1_Ass', 'T1_Bon') + ' 1_14DAA_\\d{8}\\.csv').test(attachment)) throw new Error(`the attachment reads "${attachment}"`);
    await shoot(`${idiom}-06-composer.png`);
  });

  let outboxName;
  await steps.run(`${idiom}: the sent message waits in the outbox with the assessment's CSV`, async () => {
    await page.click(byId('mail.to'));
    await page.waitForFunction(
      (selector) => document.body.dataset.firstResponder === document.querySelector(selector)?.dataset.id,
      byId('mail.to'));
    await page.keyboard.type('office@example.org');
    await textIs(page, byId('mail.to'), 'office@example.org');
    await page.click(byId('mail.send'));
    await page.waitForSelector(byId('mail.composer'), { state: 'detached' });
    await page.waitForSelector('#outbox a', { state: 'visible' });
    outboxName = await page.textContent('#outbox a');
    await shoot(`${idiom}-07-locked-outbox.png`);
    const [download] = await Promise.all([page.waitForEvent('download'), page.click('#outbox a')]);
    if (download.suggestedFilename() !== outboxName) throw new Error(`saved as ${download.suggestedFilename()}`);
    const message = readFileSync(await download.path(), 'latin1');
    const attachment = message.match(/Content-Type: application\/csv[\s\S]*?\r\n\r\n([A-Za-z0-9+/=\r\n]+)/);
    if (!attachment) throw new Error(`no CSV attachment in\n${message}`);
    const csv = Buffer.from(attachment[1].replace(/\s/g, ''), 'base64').toString('utf8');
    if (!csv.includes('TITLE| T1_ASS1_14DAA\n')) throw new Error(`the CSV begins\n${csv.slice(0, 300)}`);
    if (!csv.includes(inDeviceLanguage(idiom, 'GPS code:|52.5 | 13.4\n', 'GPS code:|52,5 | 13,4\n'))) throw new Error(`the CSV has no GPS position:\n${csv.slice(0, 600)}`);
  });

  await steps.run(`${idiom}: while locked the heat map and GPS buttons do nothing; unlocking says so`, async () => {
    await waitForPlotTable(page);
    // Taps are handled in order: had either button reacted, its screen would stand over the switch.
    await page.click(byId('heatMapButton'));
    await page.click(byId('locationButton'));
    await page.click(byId('lockSwitch'));
    await page.waitForSelector(byId('okButton'), { state: 'visible' });
    if ((await page.$(byId('heatMap'))) !== null) throw new Error('the heat map opened');
    if ((await page.$(byId('yesButton'))) !== null) throw new Error('the GPS question came');
    await shoot(`${idiom}-08-unlocked.png`);
    await page.click(byId('okButton'));
    await page.waitForSelector(byId('okButton'), { state: 'detached' });
  });

  running.delete(host);
  await stopHost(host);
}

await walkOnPhoneAndTablet(walk, { hosts: running });
