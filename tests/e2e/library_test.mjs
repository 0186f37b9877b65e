// The stored assessments in a real browser, on a phone and on a tablet: from home to the library's cards,
// one opened in the plot table, one duplicated through the naming screen from its long-press menu, two
// picked and mailed (the message waits in the outbox, whose line under the device leaves the device where it
// stood); on a full settings file a plain duplicate refused and
// a deletion refused, each told; one deleted. A screenshot of each screen.
//
//   node library_test.mjs --app <signed_in_host> --seed <seed_trial_locations> --screenshots <folder>
//
// It never sleeps: every wait is for a selector or a condition, bounded by a time-out.

import { spawnSync } from 'node:child_process';
import { writeFileSync } from 'node:fs';
import { join } from 'node:path';

import { browserTest, byId, deviceOf, duplicateCard, freshFolder, inDeviceLanguage, longPressForCardMenu, page, settingsOnSmallDisk, startHost, stopHost, walkOnPhoneAndTablet } from './harness.mjs';
import { textIs } from './plot_table_page.mjs';

const { options, steps, shoot } = browserTest({ app: 'signed_in_host', seed: 'seed_trial_locations' });

const CARD = '[data-class="AssessmentCollectionCell"]';
const card = (trial) => `${CARD}:has-text("${trial}")`;
const cardCount = (count) => page.waitForFunction(([selector, n]) => document.querySelectorAll(selector).length === n,
                                                  [CARD, count]);

// A fresh home with three stored assessments (NORTH-7 newest, WEST-3, NOGPS-1) and a mail account whose
// sent mail waits in the outbox.
function prepareHome(idiom) {
  const home = freshFolder(`ftq-library-${idiom}-`);
  const seeded = spawnSync(options.seed, [], { env: { ...process.env, FTQ_HOME: home }, encoding: 'utf8' });
  if (seeded.status !== 0) throw new Error(`seeding failed:\n${seeded.stdout}${seeded.stderr}`);
  writeFileSync(join(home, 'device.json'), JSON.stringify({
    ...deviceOf(idiom),
    mailAccount: { address: 'field.tester@example.org', name: 'Field Tester' },
  }));
  return home;
}

const settingsDisks = new Set();
const hosts = [];

// Waits until nothing covers the screen on top: the progress overlay of a loading screen is gone.
async function settled() {
  await page.waitForSelector('[data-kind="progressOverlay"]', { state: 'detached' });
}

// Clicks the element of that identifier on the screen on top: screens below (the library under its menu, a
// screen under the one pushed over it) stay in the page with buttons of the same identifiers.
const tap = (identifier) => page.locator(byId(identifier)).last().click();

const longPress = (selector) => longPressForCardMenu(page, selector);

// Where the device stands in the page, where the lines under it end, and the window's height.
function placeOfDeviceAndLines() {
  const { top, height } = document.getElementById('frame').getBoundingClientRect();
  const lines = [...document.querySelectorAll('#status, #moment, #outbox')].filter((line) => !line.hidden);
  return { device: { top, height }, linesBottom: Math.max(...lines.map((line) => line.getBoundingClientRect().bottom)),
           window: window.innerHeight };
}

async function walk(idiom) {
  const home = prepareHome(idiom);
  const app = await startHost(options.app, [], { home });
  hosts.push(app);

  await steps.run(`${idiom}: the stored-assessments tile lists every assessment, newest first`, async () => {
    await page.goto(app.address);
    await tap('storedAssessments');
    await cardCount(3);
    const names = await page.$$eval(`${CARD} [data-accessibility-id="cardName"]`, (labels) =>
      labels.map((label) => label.textContent.trim()));
    if (names.join() !== 'NORTH-7,WEST-3,NOGPS-1') throw new Error(`the cards read ${names}`);
    await shoot(`${idiom}-01-library.png`);
  });

  await steps.run(`${idiom}: a tapped card opens its assessment in the plot table`, async () => {
    await page.click(card('WEST-3'));
    await page.waitForSelector(byId('plotGrid'), { timeout: 15_000 });
    await settled();
    await shoot(`${idiom}-02-plot-table.png`);
    await tap('backButton');
    await cardCount(3);
  });

  await steps.run(`${idiom}: the menu's Duplicate copies an assessment under a new DAA through the naming screen`,
    async () => {
      await duplicateCard(page, card('NOGPS-1'), '21', {
        shootMenu: () => shoot(`${idiom}-03-card-menu.png`),
        shootNaming: () => shoot(`${idiom}-04-naming.png`),
      });
      await cardCount(4);
      await page.waitForSelector(`${CARD}:has-text("21DAA")`);
      await shoot(`${idiom}-05-duplicated.png`);
    });

  await steps.run(`${idiom}: the menu's target change leads through the counts and the targets of the assessment`,
    async () => {
      await longPress(card('WEST-3'));
      await tap('changeTargetButton');
      await page.waitForFunction(([selector, title]) => document.querySelector(selector)?.textContent.trim() === title,
        [byId('screenTitle'), inDeviceLanguage(idiom, 'Change the targets', 'Zielobjekte ändern')]);
      await settled();
      await shoot(`${idiom}-05a-change-counts.png`);
      await tap('confirmButton');
      await page.waitForSelector(byId('yesButton'), { state: 'visible' });
      await shoot(`${idiom}-05b-change-counts-confirmation.png`);
      await tap('yesButton');
      await page.waitForSelector(byId('targetRows'), { state: 'visible' });
      await settled();
      await shoot(`${idiom}-05c-change-targets.png`);
      await tap('confirmButton');
      await page.waitForSelector(byId('noButton'), { state: 'visible' });
      await shoot(`${idiom}-05d-change-targets-confirmation.png`);
      // Not rebuilt: back through the counts to the library.
      await tap('noButton');
      await page.waitForSelector(byId('noButton'), { state: 'detached' });
      await tap('backButton');
      await page.waitForSelector(byId('targetRows'), { state: 'detached' });
      await tap('backButton');
      await cardCount(4);
    });

  await steps.run(`${idiom}: two picked cards go out in one mail that waits in the outbox`, async () => {
    await tap('selectButton');
    await page.click(card('NORTH-7'));
    await page.click(card('WEST-3'));
    await page.waitForFunction((selector) => [...document.querySelectorAll(selector)]
      .filter((cell) => getComputedStyle(cell).backgroundColor === 'rgb(255, 255, 0)').length === 2, CARD);
    await shoot(`${idiom}-06-picked.png`);
    const deviceBefore = await page.evaluate(placeOfDeviceAndLines);
    await tap('emailButton');
    await page.waitForSelector(byId('mail.composer'), { state: 'visible' });
    await page.waitForSelector(byId('mail.attachment.1'));
    const files = [await page.textContent(byId('mail.attachment.0')), await page.textContent(byId('mail.attachment.1'))];
    if (!files[0].includes('NORTH-7') || !files[1].includes('WEST-3')) throw new Error(`attached: ${files}`);
    await page.click(byId('mail.to'));
    await page.keyboard.type('office@example.org');
    await textIs(page, byId('mail.to'), 'office@example.org');
    await shoot(`${idiom}-07-composer.png`);
    await page.click(byId('mail.send'));
    await page.waitForSelector(byId('mail.composer'), { state: 'detached' });
    await page.waitForSelector('#outbox a', { state: 'visible' });
    await shoot(`${idiom}-07b-outbox.png`);
    // The outbox's line under the device takes its own room: the device stays where it stood, whole in the window.
    const after = await page.evaluate(placeOfDeviceAndLines);
    if (after.device.top !== deviceBefore.device.top || after.device.height !== deviceBefore.device.height ||
        after.device.top < 0 || after.linesBottom > after.window) {
      throw new Error(`with the outbox's line the device moved from ${JSON.stringify(deviceBefore)} to ${JSON.stringify(after)}`);
    }
  });

  const settingsDisk = settingsOnSmallDisk(home);
  if (!settingsDisk) {
    console.log(`ok - ${idiom}: a deletion on a full settings file # SKIP a small tmpfs cannot be mounted here`);
  } else {
    settingsDisks.add(settingsDisk);
    await steps.run(`${idiom}: a plain duplicate whose plot layout cannot be written is not made and says so`,
      async () => {
        settingsDisk.fill();
        // Opened above: its plot layout is in the settings file.
        await duplicateCard(page, card('WEST-3'), '28');
        const notCopied = inDeviceLanguage(idiom,
          'The copy was not made: its plot layout could not be saved. Free some storage on the device and try again.',
          'Die Kopie wurde nicht angelegt: ihre Parzellenanordnung konnte nicht gesichert werden. Geben Sie Speicher auf dem Gerät frei und versuchen Sie es erneut.');
        await page.waitForSelector(`[data-kind="label"]:has-text(${JSON.stringify(notCopied)})`, { state: 'visible' });
        await shoot(`${idiom}-07a-not-copied.png`);
        // The notice closes itself; the naming screen stays for another try.
        await page.waitForSelector(`[data-kind="label"]:has-text(${JSON.stringify(notCopied)})`, { state: 'detached' });
        await tap('backButton');
        await cardCount(4);
        if (await page.$(`${CARD}:has-text("28DAA")`)) throw new Error('a copy is listed');
      });
    await steps.run(`${idiom}: a deletion whose plot layout cannot be removed is stored all the same`,
      async () => {
        // Opened above: its plot layout is in the settings file, where it stays behind, harmless.
        await longPress(card('WEST-3'));
        await tap('deleteButton');
        await page.waitForSelector(byId('yesButton'));
        await tap('yesButton');
        await cardCount(3);
        await settled();
        if (await page.$(card('WEST-3'))) throw new Error('WEST-3 is still listed');
        if (await page.$(byId('yesButton'))) throw new Error('a notice about the deletion');
        await shoot(`${idiom}-07b-deleted-with-full-settings.png`);
        settingsDisk.release();
      });
  }

  await steps.run(`${idiom}: Delete asks, and Yes removes the picked assessments only`, async () => {
    const cardsBefore = (await page.$$(CARD)).length;
    // WEST-3, where still listed, is unpicked: NORTH-7 stays picked.
    if (await page.$(card('WEST-3'))) await page.click(card('WEST-3'));
    await tap('deleteButton');
    await page.waitForSelector(byId('yesButton'));
    await shoot(`${idiom}-08-delete-question.png`);
    await tap('yesButton');
    await cardCount(cardsBefore - 1);
    if (await page.$(card('NORTH-7'))) throw new Error('NORTH-7 is still listed');
    await page.waitForSelector(card('NOGPS-1'));
    await settled();
    await shoot(`${idiom}-09-deleted.png`);
  });

  await stopHost(hosts.pop());
  unmountSettings();
}

function unmountSettings() {
  for (const disk of settingsDisks) disk.unmount();
  settingsDisks.clear();
}

await walkOnPhoneAndTablet(walk, { hosts, cleanUp: unmountSettings });
