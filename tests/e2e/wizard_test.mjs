// The assessment wizard in a real browser, on a phone and on a tablet: home → naming screen (its notice,
// typed fields, the date picked in the picker docked under the screen, Today left in reach, the date editor
// over the picker with the fields and captions in sight, the confirmation) → counts screen
// (the pad, the condition alert) → target screen (lists with search, subsample counts, growth stages with
// the number pad's Done bar, confirmation) → the new assessment's plot table; the store file then holds
// the assessment (read with the sqlite3 shell). A screenshot of each screen. The host shows home at the
// root of the application's navigation controller, as a signed-in person finds it.
//
//   node wizard_test.mjs --app <signed_in_host> --screenshots <folder>
//
// It never sleeps: every wait is for a selector or a condition, bounded by a time-out.

import { execFileSync } from 'node:child_process';
import { mkdirSync, readdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';

import { browserTest, byId, deviceOf, freshFolder, inDeviceLanguage, page, settingsOnSmallDisk, startHost, stopHost, walkOnPhoneAndTablet } from './harness.mjs';
import { expectPlotInView, scrollPlotGridToFarCorner } from './plot_table_page.mjs';

const { options, steps, shoot } = browserTest({ app: 'signed_in_host' });

// A fresh home whose one-time low-power advice was given already, on the device of `idiom`. Its settings
// hold a plot layout nobody owns under the key title of the assessment the walk builds, as a deletion on a
// full device leaves one behind.
function prepareHome(idiom) {
  const home = freshFolder(`ftq-wizard-${idiom}-`);
  const preferences = join(home, 'Library', 'Preferences');
  mkdirSync(preferences, { recursive: true });
  writeFileSync(join(preferences, 'example.fieldtrials.ftq.plist'), `<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0"><dict><key>BatterLogin</key><true/>
<key>SavedTreatmentCount-T-7_ASS3_14DAA</key><integer>2</integer>
<key>SavedTreatmentRepetition-T-7_ASS3_14DAA</key><integer>1</integer>
<key>SavedTreatmentArray-T-7_ASS3_14DAA</key><array><string>101</string><string>102</string></array>
<key>SavedPlotNoArray-T-7_ASS3_14DAA</key><array><integer>1</integer><integer>2</integer></array>
</dict></plist>
`);
  writeFileSync(join(home, 'device.json'), JSON.stringify(deviceOf(idiom)));
  return home;
}

const hosts = [];
const settingsDisks = new Set();
const textOf = async (id) => (await page.textContent(byId(id)))?.trim() ?? '';

async function typeInto(id, text) {
  await page.click(byId(id));
  await page.keyboard.type(text);
}

async function waitForText(id, expected) {
  await page.waitForFunction(([selector, wanted]) => document.querySelector(selector)?.textContent.trim() === wanted,
                             [byId(id), expected]);
}

// The element of `selector` shares no point of the page with any element of `others`.
async function expectApart(selector, others) {
  const overlaps = await page.evaluate(([one, rest]) => {
    const box = document.querySelector(one)?.getBoundingClientRect();
    if (!box) return [`no ${one}`];
    return rest.flatMap((other) => [...document.querySelectorAll(other)].map((element) => {
      const them = element.getBoundingClientRect();
      const apart = them.width === 0 || them.right <= box.left + 0.5 || them.left >= box.right - 0.5 ||
        them.bottom <= box.top + 0.5 || them.top >= box.bottom - 0.5;
      return apart ? null : `${other} (${element.textContent.trim()})`;
    }).filter(Boolean));
  }, [selector, others]);
  if (overlaps.length > 0) throw new Error(`${selector} covers ${overlaps.join(', ')}`);
}

async function walk(idiom) {
  const app = await startHost(options.app, [], { home: prepareHome(idiom) });
  hosts.push(app);

  await steps.run(`${idiom}: the first tile opens the naming screen with its notice`, async () => {
    await page.goto(app.address);
    await page.click(byId('newAssessment'));
    await page.waitForSelector(byId('okButton'));
    await page.waitForSelector(byId('trialNumberField'), { state: 'attached' });
    await shoot(`${idiom}-01-naming-notice.png`);
    await page.click(byId('okButton'));
    await page.waitForSelector(byId('okButton'), { state: 'detached' });
    if (!(await textOf('dateField'))) throw new Error("the date field does not show today's date");
  });

  await steps.run(`${idiom}: the fields take the name, the docked picker the date`, async () => {
    await typeInto('trialNumberField', 't-7x');
    await waitForText('trialNumberField', 'T-7X');
    await page.keyboard.press('Backspace');
    await waitForText('trialNumberField', 'T-7');
    await typeInto('orderField', '3a');
    await waitForText('orderField', '3');
    await typeInto('daaField', '14');
    await waitForText('daaField', '14');
    await page.click(byId('dateField'));
    await page.waitForSelector(byId('assessmentDatePicker'));
    await shoot(`${idiom}-02-naming-date-picker.png`);
    await expectApart(byId('assessmentDatePicker'), [byId('todayButton')]);
    await page.click(byId('assessmentDatePicker'));
    await page.waitForSelector('#date-editor[open]');
    // The day is typed as the region writes it and shown in its short form.
    await page.fill('#date-input', inDeviceLanguage(idiom, '05/17/2026', '17.05.2026'));
    await shoot(`${idiom}-02b-date-editor.png`);
    // The editor stands over the picker, the fields and their captions in sight; its buttons are the device's.
    await expectApart('#date-editor', [byId('dateField'), byId('daaField'), byId('todayButton'),
      `:has(> ${byId('dateField')}) > [data-kind="label"]`]);
    const buttons = await page.$$eval('#date-editor button', (found) => found.map((button) => {
      const style = getComputedStyle(button);
      return `${button.textContent}: ${style.borderTopStyle} border, ${style.backgroundColor} ground, ${style.color} text`;
    }));
    const deviceLook = (line) => line.endsWith('none border, rgba(0, 0, 0, 0) ground, rgb(0, 122, 255) text');
    if (buttons.length !== 2 || !buttons.every(deviceLook)) throw new Error(`the editor's buttons: ${buttons.join('; ')}`);
    await page.click('#date-done');
    await waitForText('dateField', inDeviceLanguage(idiom, '5/17/26', '17.05.26'));
  });

  await steps.run(`${idiom}: Next asks to confirm the name, Yes opens the counts`, async () => {
    await page.click(byId('nextButton'));
    await page.waitForSelector(byId('yesButton'));
    await page.waitForSelector(byId('assessmentDatePicker'), { state: 'detached' });
    await shoot(`${idiom}-03-naming-confirmation.png`);
    await page.click(byId('yesButton'));
    await page.waitForSelector(byId('key1'));
    await page.waitForSelector(byId('yesButton'), { state: 'detached' });
  });

  await steps.run(`${idiom}: the pad types the counts, the condition alert shows them`, async () => {
    for (const key of ['key1', 'key2', 'key7', 'nextKey', 'key4', 'nextKey', 'key0', 'key3']) await page.click(byId(key));
    await waitForText('treatmentCount', '12');
    await waitForText('repetitionCount', '4');
    await waitForText('targetCount', '03');
    await shoot(`${idiom}-04-counts.png`);
    await page.click(byId('confirmButton'));
    await page.waitForSelector(byId('yesButton'));
    await shoot(`${idiom}-05-counts-confirmation.png`);
  });

  // Taps a row's control, found by the row's place on the screen (reloaded rows change the page's order of
  // cells, and the page redraws them as the screen changes).
  async function tapRow(id, row) {
    const handle = await page.waitForFunction(([selector, wanted]) => {
      const boxes = [...document.querySelectorAll(selector)].map((control) => control.getBoundingClientRect())
        .filter((box) => box.width > 0).sort((a, b) => a.top - b.top);
      const box = boxes[wanted];
      return box && { x: box.left + box.width / 2, y: box.top + box.height / 2 };
    }, [byId(id), row]);
    const { x, y } = await handle.jsonValue();
    await page.mouse.click(x, y);
  }
  // Taps the view with this identifier that is on top where it stands (the screens below keep theirs).
  async function tapShown(id) {
    const handle = await page.waitForFunction((selector) => {
      for (const view of document.querySelectorAll(selector)) {
        const box = view.getBoundingClientRect();
        const point = { x: box.left + box.width / 2, y: box.top + box.height / 2 };
        if (box.width > 0 && view.contains(document.elementFromPoint(point.x, point.y))) return point;
      }
      return null;
    }, byId(id));
    const { x, y } = await handle.jsonValue();
    await page.mouse.click(x, y);
  }

  // The texts of the rows' controls of one kind, top to bottom, joined by commas.
  const waitForRowTexts = (id, expected) =>
    page.waitForFunction(([selector, wanted]) => {
      const controls = [...document.querySelectorAll(selector)];
      controls.sort((a, b) => a.getBoundingClientRect().top - b.getBoundingClientRect().top);
      return controls.map((control) => control.textContent.trim()).join() === wanted;
    }, [byId(id), expected]);
  const listEntry = (text) => page.locator(byId('entryLabel'), { hasText: text }).first();
  async function pick(id, row, entry) {
    await tapRow(id, row);
    await page.waitForSelector(byId('dropDownList'), { state: 'visible' });
    await listEntry(entry).click();
    await page.waitForSelector(byId('dropDownList'), { state: 'hidden' });
  }

  // Opens a row's list and types its search key by key, at once after the tap on the field, as a person
  // quick to type does; waits until the field shows the whole search and still edits.
  const searchField = `${byId('searchBar')} [data-kind="textField"]`;
  async function search(id, row, text) {
    await tapRow(id, row);
    await tapShown('searchBar'); // the field fills the bar but for its margins
    await page.keyboard.type(text);
    await page.waitForFunction(([selector, wanted]) => {
      const field = document.querySelector(selector);
      return field?.textContent.trim() === wanted && document.body.dataset.firstResponder === field.dataset.id;
    }, [searchField, text]);
  }

  // Picks the entry of a row's list after searching for it (a long list scrolls).
  async function pickSearched(id, row, text, entry) {
    await search(id, row, text);
    await listEntry(entry).click();
    await page.waitForSelector(byId('dropDownList'), { state: 'hidden' });
  }

  await steps.run(`${idiom}: Yes opens the target screen; a search typed while it comes in keeps every key`, async () => {
    await page.click(byId('yesButton'));
    // At once, while the screen still slides in: the crop list, its search tapped and typed.
    await search('row_crop', 0, 'zea');
    if ((await page.locator(byId('row_group')).count()) !== 3) throw new Error('not three target rows');
    await page.waitForFunction((selector) => document.querySelectorAll(selector).length === 2, byId('entryLabel'));
    await shoot(`${idiom}-06-targets-early-search.png`);
    await tapShown('closeListButton');
    await page.waitForSelector(byId('dropDownList'), { state: 'hidden' });
    await shoot(`${idiom}-06-targets.png`);
  });

  await steps.run(`${idiom}: each row gets its group, crop (searched), target, type, unit, part rated and subsamples`, async () => {
    await tapRow('row_group', 0);
    await page.waitForSelector(byId('dropDownList'), { state: 'visible' });
    await shoot(`${idiom}-07-group-list.png`);
    await listEntry('Efficacy Count').click();
    await page.waitForSelector(byId('dropDownList'), { state: 'hidden' });
    await waitForRowTexts('row_group', 'EC,,');

    await search('row_crop', 0, 'zea');
    await page.waitForFunction((selector) => document.querySelectorAll(selector).length === 2, byId('entryLabel'));
    await shoot(`${idiom}-08-crop-search.png`);
    await listEntry('ZEAMX').click();
    await page.waitForSelector(byId('dropDownList'), { state: 'hidden' });

    await pick('row_target', 0, 'N-A = Not Applicable');
    for (const row of [1, 2]) await pick('row_group', row, 'Efficacy Count');
    // The widest codes of the type, unit and part-rated lists, which their columns must show whole.
    await pickSearched('row_type', 1, 'thousand', 'Thousand grain weight');
    await pickSearched('row_unit', 1, 'plant', 'Number/plant');
    await pickSearched('row_part', 1, 'flower', 'Flower');
    await waitForRowTexts('row_unit', ',Number/plant,');
    const rowsTop = () => page.evaluate((selector) => document.querySelector(selector).getBoundingClientRect().top,
                                        byId('targetRows'));
    const restingTop = await rowsTop();
    for (const [row, count] of [[0, '2'], [1, '1'], [2, '3']]) {
      await tapRow('row_subsample', row);
      await page.keyboard.type(count);
      await page.keyboard.press('Enter');  // ends the editing; the count is stored
      // The count is in its field, the editing over and the screen, lifted meanwhile, back in its place.
      await page.waitForFunction(([fields, rows, wanted, top]) => {
        const boxes = [...document.querySelectorAll(fields)].filter((field) => field.getBoundingClientRect().width > 0)
          .sort((a, b) => a.getBoundingClientRect().top - b.getBoundingClientRect().top);
        return boxes[wanted.row]?.textContent.trim() === wanted.count && !document.querySelector('.caret') &&
               document.querySelector(rows).getBoundingClientRect().top === top;
      }, [byId('row_subsample'), byId('targetRows'), { row, count }, restingTop]);
    }
    await waitForRowTexts('row_subsample', '2,1,3');
    await shoot(`${idiom}-09-targets-filled.png`);
  });

  // While the number pad's bar shows, the panel's OK is on top where it stands, clear of the bar.
  const waitForOkClearOfTheBar = () => page.waitForFunction(([ok, bar]) => {
    const button = document.querySelector(ok).getBoundingClientRect();
    const docked = document.querySelector(bar).getBoundingClientRect();
    const hit = document.elementFromPoint(button.left + button.width / 2, button.top + button.height / 2);
    return button.bottom <= docked.top && document.querySelector(ok).contains(hit);
  }, [byId('growthStageOk'), '[data-kind="toolbar"]']);

  await steps.run(`${idiom}: the growth stages are typed in their panel, the number pad's Done bar leaves the OK free`, async () => {
    await page.click(byId('growthStageButton'));
    await page.waitForSelector(byId('growthStagePanel'), { state: 'visible' });
    await tapRow('gs_maj1', 0);
    await page.keyboard.type('bbch');
    await page.waitForFunction((selector) => document.querySelector(selector)?.textContent.trim() === 'BBCH', byId('gs_maj1'));
    await tapRow('gs_maj2', 0);
    await page.keyboard.type('31');
    await page.waitForSelector('[data-kind="toolbar"]', { state: 'visible' });
    await waitForOkClearOfTheBar();
    await shoot(`${idiom}-10-growth-stages.png`);
    const done = page.locator('[data-kind="toolbar"] [data-kind="button"]', { hasText: inDeviceLanguage(idiom, 'Done', 'Fertig') });
    await done.click();
    await page.waitForSelector('[data-kind="toolbar"]', { state: 'detached' });
    // The second row, which the keyboard would cover on the phone, comes up into sight; with the keyboard
    // gone the first row is back.
    await tapRow('gs_min2', 1);
    await page.keyboard.type('5');
    await page.waitForSelector('[data-kind="toolbar"]', { state: 'visible' });
    await waitForOkClearOfTheBar();
    await shoot(`${idiom}-10b-growth-stage-row-2.png`);
    await done.click();
    await page.waitForSelector('[data-kind="toolbar"]', { state: 'detached' });
    await page.waitForFunction(([field, table]) => {
      const first = [...document.querySelectorAll(field)].find((view) => view.textContent.trim() === 'BBCH');
      const box = first?.getBoundingClientRect();
      const shown = document.querySelector(table).getBoundingClientRect();
      return box && box.top >= shown.top && box.bottom <= shown.bottom;
    }, [byId('gs_maj1'), byId('growthStageTable')]);
    await page.click(byId('growthStageOk'));
    await page.waitForSelector(byId('growthStagePanel'), { state: 'hidden' });
  });

  const settingsDisk = settingsOnSmallDisk(app.home);
  if (!settingsDisk) {
    console.log(`ok - ${idiom}: a build on a full settings file # SKIP a small tmpfs cannot be mounted here`);
  } else {
    settingsDisks.add(settingsDisk);
    await steps.run(`${idiom}: Yes says the storage is full when the settings file cannot let the leftover layout go`,
      async () => {
        settingsDisk.fill();
        await tapShown('confirmButton');
        await page.waitForSelector(byId('yesButton'));
        await tapShown('yesButton');
        const storageFull = inDeviceLanguage(idiom,
          "The device's storage is full: this change was not kept. Free some storage on the device and try again.",
          'Der Speicher des Geräts ist voll: Diese Änderung wurde nicht gesichert. Geben Sie Speicher auf dem Gerät frei und versuchen Sie es erneut.');
        const notice = `[data-kind="label"]:has-text(${JSON.stringify(storageFull)})`;
        await page.waitForSelector(notice, { state: 'visible' });
        await shoot(`${idiom}-10a-storage-full.png`);
        await tapShown('yesButton');
        await page.waitForSelector(notice, { state: 'detached' });
        await page.waitForSelector(byId('confirmButton'), { state: 'visible' });  // the targets stay for another try
        settingsDisk.release();
      });
  }

  const builtNotice = `text=${inDeviceLanguage(idiom, 'The assessment table is set up.', 'Die Bonitur-Tabelle ist angelegt.')}`;
  await steps.run(`${idiom}: Confirm asks, Yes builds the assessment and tells so over its plot table`, async () => {
    await tapShown('confirmButton');
    await page.waitForSelector(byId('yesButton'));
    await shoot(`${idiom}-11-targets-confirmation.png`);
    await tapShown('yesButton');
    await page.waitForSelector(builtNotice);
    await shoot(`${idiom}-12-built.png`);
  });

  await steps.run(`${idiom}: the plot table shows the new field of 12 × 4 plots, not the leftover layout`, async () => {
    // The notice goes by itself; the plot table was pushed under it.
    await page.waitForSelector(builtNotice, { state: 'detached' });
    await page.waitForSelector(byId('plotGrid'));
    // Replication 4 on top, treatment 1 on the left; the grid scrolls to replication 1 and treatment 12.
    await expectPlotInView(page, '401', '1');
    await shoot(`${idiom}-13-plot-table.png`);
    await scrollPlotGridToFarCorner(page);
    await expectPlotInView(page, '112', '12');
  });

  const host = hosts.pop();
  await stopHost(host);

  await steps.run(`${idiom}: the store file holds the new assessment`, async () => {
    const store = findFile(host.home, 'VRDCoreData.sqlite');
    if (!store) throw new Error('no store file');
    const query = (sql) => execFileSync('sqlite3', [store, sql], { encoding: 'utf8' }).replace(/\n$/, '');
    const assessment = query('SELECT ZTRIALNUMBER, ZASSESSMENTORDER, ZDAANUMBER, ZNUMBEROFTREATMENT, ' +
                             'ZNUMBEROFREPETITION, ZNUMBEROFTARGET, ZNUMBEROFSUBSAMPLE FROM ZASSESSMENT');
    if (assessment !== 'T-7|3|14|12|4|3|6') throw new Error(`the stored assessment reads ${assessment}`);
    const plots = query('SELECT COUNT(*) FROM ZTREATMENT');
    if (plots !== '48') throw new Error(`${plots} plots stored`);
    const samples = query('SELECT COUNT(*) FROM ZSAMPLE');
    if (samples !== String(48 * 3 * 3)) throw new Error(`${samples} samples stored`);
    const names = query('SELECT ZTARGETNAME FROM ZTARGETNAME ORDER BY CAST(ZTARGETINDEX AS INTEGER)');
    if (names !== 'EC N-A\nEC \nEC ') throw new Error(`target names ${JSON.stringify(names)}`);
  });
}

// The first file of that name below `folder`.
function findFile(folder, name) {
  for (const entry of readdirSync(folder, { withFileTypes: true })) {
    const path = join(folder, entry.name);
    if (entry.isFile() && entry.name === name) return path;
    if (entry.isDirectory()) {
      const found = findFile(path, name);
      if (found) return found;
    }
  }
  return null;
}

function unmountSettings() {
  for (const disk of settingsDisks) disk.unmount();
  settingsDisks.clear();
}

await walkOnPhoneAndTablet(walk, { hosts, cleanUp: unmountSettings });
