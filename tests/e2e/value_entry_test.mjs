// Value entry in a real browser (Debian's Chromium, headless, driven by playwright-core), on a phone and on a
// tablet: a plot opened from the plot table (after the date check, whose Yes is tapped twice), values typed
// on the keypad, a memo written (and kept when the application is ended while it is being typed), a step to
// the next plot in the field's order (whose memo wraps, the caret where its text ends, and grows longer than its
// box: the caret stays in sight, the wheel and the keys reach all of it) and back, and the plot
// table showing the edited plots yellow. A screenshot of each step.
//
//   node value_entry_test.mjs --host <plot_table_host> --screenshots <folder>
//
// The test host (plot_table_host.cpp) stores an assessment of 3 treatments × 2 replications with three
// targets of the catalogues (their codes as wide as they come) of two subsamples each, not dated today, and
// no values.
//
// It never sleeps: every wait is for a selector or a condition, bounded by a time-out.

import { writeFileSync } from 'node:fs';
import { join } from 'node:path';

import { browserTest, byId, deviceOf, freshFolder, inDeviceLanguage, page, startHost, stopHost, waitForExpression, walkOnPhoneAndTablet } from './harness.mjs';
import { cellsOf, expectPlotColour, gridCells, tapPlot, textIs, waitForPlotTable } from './plot_table_page.mjs';

const { options, steps, shoot } = browserTest({ host: 'plot_table_host' });

const YELLOW = 'rgb(255, 255, 0)';

const running = new Set();

// The value grid as a person reads it, from the cells of the page: one row per target from the top, one
// column per subsample from the left; hidden cells are left out.
function rowsOf(cells) {
  const rows = new Map();
  for (const cell of cells.filter((candidate) => candidate.visible).sort((a, b) => a.y - b.y || a.x - b.x)) {
    const top = Math.round(cell.y);
    if (!rows.has(top)) rows.set(top, []);
    rows.get(top).push(cell);
  }
  return [...rows.values()];
}

const valueTitles = async () => rowsOf(await gridCells(page, 'valueGrid')).map((row) => row.map((cell) => cell.title));

async function expectValues(expected) {
  try {
    await waitForExpression(page, `JSON.stringify((${rowsOf})((${cellsOf})('valueGrid'))` +
      `.map((row) => row.map((cell) => cell.title))) === ${JSON.stringify(JSON.stringify(expected))}`);
  } catch (error) {
    throw new Error(`the value grid shows ${JSON.stringify(await valueTitles())}, not ${JSON.stringify(expected)}`);
  }
}

async function press(keys) {
  for (const key of keys) {
    await page.click(byId(key === '.' ? 'keyPoint' : key === '>' ? 'keyNextSample' : `key${key}`));
  }
}

// The grid fits its view: whichever cell is selected, the first cell stays at the grid's top left, with the
// other targets' rows and the first columns beside it.
async function gridStaysOnItsContent() {
  const corners = await page.evaluate((selector) => {
    const grid = document.querySelector(selector).getBoundingClientRect();
    const first = document.querySelector(`${selector} [data-kind="button"]`).getBoundingClientRect();
    return { grid: [grid.left, grid.top], first: [first.left, first.top] };
  }, byId('valueGrid'));
  const apart = Math.max(Math.abs(corners.first[0] - corners.grid[0]), Math.abs(corners.first[1] - corners.grid[1]));
  if (apart > 3) throw new Error(`the value grid scrolled off its content: its first cell stands at ${corners.first}, the grid at ${corners.grid}`);
}

const heading = (text) => textIs(page, byId('plotHeading'), text);

// The memo shows and takes the typing.
async function memoIsOpen() {
  await page.waitForSelector(byId('memoText'), { state: 'visible' });
  await page.waitForFunction(
    (selector) => document.body.dataset.firstResponder === document.querySelector(selector)?.dataset.id,
    byId('memoText'));
}

// Where a text view's caret stands against the end of its text, in the page: the caret's left, top and
// bottom, the right, top and bottom of the text's last character, and the number of lines the text takes.
function caretAndTextEnd(selector) {
  const view = document.querySelector(selector);
  const caret = view?.querySelector('.caret')?.getBoundingClientRect();
  const walker = document.createTreeWalker(view ?? document.body, NodeFilter.SHOW_TEXT);
  const texts = [];
  for (let node = walker.nextNode(); node; node = walker.nextNode()) if (node.length > 0) texts.push(node);
  if (!view || !caret || texts.length === 0) return null;
  const range = document.createRange();
  const last = texts[texts.length - 1];
  range.setStart(last, last.length - 1);
  range.setEnd(last, last.length);
  const end = [...range.getClientRects()].pop();
  range.setStart(texts[0], 0);
  const lines = new Set([...range.getClientRects()].map((rect) => Math.round(rect.top))).size;
  return { caret: [caret.left, caret.top, caret.bottom], end: [end.right, end.top, end.bottom], lines };
}

// The text view's caret stands where its text ends: beside its last character, on its last line.
async function caretEndsTheText(selector) {
  const placed = `((found) => found !== null && found.lines > 1 && Math.abs(found.caret[0] - found.end[0]) <= 4 &&
                   found.caret[1] < found.end[2] && found.caret[2] > found.end[1])`;
  try {
    await waitForExpression(page, `${placed}((${caretAndTextEnd})(${JSON.stringify(selector)}))`);
  } catch {
    const found = await page.evaluate(`(${caretAndTextEnd})(${JSON.stringify(selector)})`);
    throw new Error(`the caret stands at ${JSON.stringify(found?.caret)} (left, top, bottom), while the text of ` +
                    `${found?.lines} lines ends at ${JSON.stringify(found?.end)} (right, top, bottom)`);
  }
}

// In the page: where a text view's caret and its first text line stand against the view's own box (`want`
// "report"), or whether its caret ("caret") or its first line, which begins with `start` ("firstLine"), is
// drawn whole inside that box. Self-contained, as the page's policy lets no text be evaluated as a script.
function textViewPlacing({ selector, want, start }) {
  const view = document.querySelector(selector);
  if (!view) return want === 'report' ? null : false;
  const box = view.getBoundingClientRect();
  const caret = view.querySelector('.caret')?.getBoundingClientRect();
  const first = document.createTreeWalker(view, NodeFilter.SHOW_TEXT).nextNode();
  let line = null;
  if (first) {
    const range = document.createRange();
    range.setStart(first, 0);
    range.setEnd(first, Math.min(1, first.length));
    line = range.getBoundingClientRect();
  }
  const found = { box: [box.top, box.bottom], caret: caret ? [caret.top, caret.bottom] : null,
                  firstLine: line ? [line.top, line.bottom] : null, text: view.textContent.trim() };
  if (want === 'report') return found;
  const inside = (edges) => edges !== null && edges[0] >= found.box[0] - 0.5 && edges[1] <= found.box[1] + 0.5;
  if (want === 'caret') return inside(found.caret);
  return inside(found.firstLine) && found.text.startsWith(start);
}

// The text view's caret is drawn whole inside the view's box.
async function caretInItsBox(selector) {
  try {
    await page.waitForFunction(textViewPlacing, { selector, want: 'caret' });
  } catch {
    const found = await page.evaluate(textViewPlacing, { selector, want: 'report' });
    throw new Error(`the caret stands at ${JSON.stringify(found?.caret)} (top, bottom), outside the text view's ` +
                    `box ${JSON.stringify(found?.box)}`);
  }
}

// The text view shows its first line, which begins with `start`, inside its box.
async function firstLineInItsBox(selector, start) {
  try {
    await page.waitForFunction(textViewPlacing, { selector, want: 'firstLine', start });
  } catch {
    const found = await page.evaluate(textViewPlacing, { selector, want: 'report' });
    throw new Error(`the first line, "${found?.text.slice(0, 30)}…", stands at ${JSON.stringify(found?.firstLine)} ` +
                    `(top, bottom), the text view's box at ${JSON.stringify(found?.box)}`);
  }
}

async function walk(idiom) {
  const home = freshFolder(`ftq-value-entry-${idiom}-`);
  writeFileSync(join(home, 'device.json'), JSON.stringify(deviceOf(idiom)));
  let host = await startHost(options.host, ['--seed', '3x2', '--targets', '3'], { home });
  running.add(host);
  const no = inDeviceLanguage(idiom, 'No.', 'Nr.');
  // The German device shows a decimal comma.
  const decimal = (value) => inDeviceLanguage(idiom, value, value.replace('.', ','));

  await steps.run(`${idiom}: a plot opens in value entry after the date check, once for a double tap on Yes`, async () => {
    await page.goto(host.address);
    await waitForPlotTable(page);
    await tapPlot(page, '201');
    await page.waitForSelector(byId('datePicker'), { state: 'visible' });
    // Two taps in quick succession, as an impatient finger gives them. A second value entry would stand
    // under the first: Back at the end of the walk would show it instead of the plot table.
    const yes = await page.locator(byId('yesButton')).boundingBox();
    await page.mouse.click(yes.x + yes.width / 2, yes.y + yes.height / 2);
    await page.mouse.click(yes.x + yes.width / 2, yes.y + yes.height / 2);
    await heading(`${no} 201-1`);
    await page.waitForSelector(byId('valueGrid'), { state: 'visible' });
    await page.waitForSelector('[data-kind="progressOverlay"]', { state: 'detached' });
    await expectValues([['', ''], ['', ''], ['', '']]);
    await shoot(`${idiom}-01-value-entry.png`);
  });

  await steps.run(`${idiom}: typed values fill the selected cells, the decimal key shows the device's separator`, async () => {
    await textIs(page, byId('keyPoint'), decimal('.'));
    await press(['1', '2', '.', '5', '>', '7']);
    await expectValues([[decimal('12.5'), '7'], ['', ''], ['', '']]);
    // Past the first target's last subsample the next cell is the second target's first.
    await press(['>', '3', '0']);
    await expectValues([[decimal('12.5'), '7'], ['30', ''], ['', '']]);
    await gridStaysOnItsContent();
    await shoot(`${idiom}-02-values-typed.png`);
  });

  await steps.run(`${idiom}: a memo is written on the plot`, async () => {
    await page.click(byId('memoButton'));
    await memoIsOpen();
    await page.keyboard.type('wet soil');
    await textIs(page, byId('memoText'), 'wet soil');
    await shoot(`${idiom}-03-memo.png`);
  });

  await steps.run(`${idiom}: a memo still being written when the application is ended (Ctrl-C) is kept`, async () => {
    running.delete(host);
    await stopHost(host);
    host = await startHost(options.host, ['--seed', '3x2', '--targets', '3'], { home, port: host.port });
    running.add(host);
    await page.goto(host.address);
    await waitForPlotTable(page);
    await tapPlot(page, '201');
    await page.waitForSelector(byId('datePicker'), { state: 'visible' });
    await page.click(byId('yesButton'));
    await heading(`${no} 201-1`);
    await page.waitForSelector('[data-kind="progressOverlay"]', { state: 'detached' });
    await expectValues([[decimal('12.5'), '7'], ['30', ''], ['', '']]);
    await page.click(byId('memoButton'));
    await memoIsOpen();
    await textIs(page, byId('memoText'), 'wet soil');
    await shoot(`${idiom}-03b-memo-after-restart.png`);
  });

  await steps.run(`${idiom}: the next plot in the field's order is empty; a value typed there stays`, async () => {
    await page.click(byId('nextPlotButton'));
    await heading(`${no} 202-2`);
    await expectValues([['', ''], ['', ''], ['', '']]);
    await press(['4']);
    await expectValues([['4', ''], ['', ''], ['', '']]);
    await shoot(`${idiom}-04-next-plot.png`);
  });

  await steps.run(`${idiom}: a memo that wraps shows its caret where its text ends`, async () => {
    await page.click(byId('memoButton'));
    await memoIsOpen();
    const memo = 'Standing water in the lower corner after the night of rain; several plants lodged, the rest ' +
                 'upright and green';
    await page.keyboard.type(memo);
    await textIs(page, byId('memoText'), memo);
    await caretEndsTheText(byId('memoText'));
    await shoot(`${idiom}-04a-memo-wrapped.png`);
    await page.keyboard.press('Enter');
    await page.waitForSelector(byId('memoText'), { state: 'hidden' });
  });

  await steps.run(`${idiom}: a memo longer than its box keeps its caret in sight; the wheel and the keys reach all of it`, async () => {
    await page.click(byId('memoButton'));
    await memoIsOpen();
    // Opened again, the memo shows where it ends.
    await caretInItsBox(byId('memoText'));
    const before = (await page.textContent(byId('memoText'))).trim();
    let added = '';
    for (let sentence = 1; sentence <= 14; ++sentence) added += ` Sentence ${sentence}: water stands between the rows.`;
    await page.keyboard.type(added);
    // Each of its 700 characters goes to the application and is stored before the next: a busy machine
    // takes longer than a single wait's usual bound.
    await page.waitForFunction(([selector, text]) => document.querySelector(selector)?.textContent.trim() === text,
      [byId('memoText'), before + added], { timeout: 60_000 });
    await caretInItsBox(byId('memoText'));
    await shoot(`${idiom}-04e-long-memo-typed.png`);
    // The wheel brings its beginning back, the caret going out of sight below.
    const middle = await page.evaluate((selector) => {
      const box = document.querySelector(selector).getBoundingClientRect();
      return [box.left + box.width / 2, box.top + box.height / 2];
    }, byId('memoText'));
    await page.mouse.move(...middle);
    await page.mouse.wheel(0, -5000);
    await firstLineInItsBox(byId('memoText'), 'Standing water');
    await shoot(`${idiom}-04f-long-memo-wheeled-up.png`);
    // Ctrl+End brings the caret back, a line up and Home keep it in sight.
    await page.keyboard.press('Control+End');
    await caretInItsBox(byId('memoText'));
    await page.keyboard.press('ArrowUp');
    await page.keyboard.press('Home');
    await page.keyboard.type('>');
    await caretInItsBox(byId('memoText'));
    await shoot(`${idiom}-04g-long-memo-caret-moved.png`);
    await page.keyboard.press('Enter');
    await page.waitForSelector(byId('memoText'), { state: 'hidden' });
  });

  await steps.run(`${idiom}: the lock shows when it is locked, the info button the target, the tool the question`, async () => {
    const lockShows = (image) => page.waitForFunction(([selector, name]) =>
      document.querySelector(selector)?.style.backgroundImage.includes(`/images/${name}`), [byId('lockButton'), image]);
    await lockShows('unlock_2');
    await page.click(byId('lockButton'));
    await lockShows('lock_2');
    await shoot(`${idiom}-04b-locked.png`);
    await page.click(byId('lockButton'));
    await lockShows('unlock_2');

    await page.locator(byId('targetInfoButton')).first().click();
    await page.waitForSelector(byId('okButton'), { state: 'visible' });
    await shoot(`${idiom}-04c-target-info.png`);
    await page.click(byId('okButton'));
    await page.waitForSelector(byId('okButton'), { state: 'detached' });

    // The tool is held for the change of targets.
    const tool = await page.locator(byId('toolImage')).boundingBox();
    await page.mouse.move(tool.x + tool.width / 2, tool.y + tool.height / 2);
    await page.mouse.down();
    await page.waitForSelector(byId('yesButton'), { state: 'visible' });
    await page.mouse.up();
    await shoot(`${idiom}-04d-change-targets-question.png`);
    await page.click(byId('noButton'));
    await page.waitForSelector(byId('noButton'), { state: 'detached' });
    await heading(`${no} 202-2`);
  });

  await steps.run(`${idiom}: stepping back shows the first plot's values and memo again`, async () => {
    await page.click(byId('previousPlotButton'));
    await heading(`${no} 201-1`);
    await expectValues([[decimal('12.5'), '7'], ['30', ''], ['', '']]);
    await page.click(byId('memoButton'));
    await memoIsOpen();
    await textIs(page, byId('memoText'), 'wet soil');
    await shoot(`${idiom}-05-back-to-first-plot.png`);
  });

  await steps.run(`${idiom}: the plot table shows the edited plots yellow`, async () => {
    await page.keyboard.press('Enter');
    await page.waitForSelector(byId('memoText'), { state: 'hidden' });
    await page.click(byId('backButton'));
    await waitForPlotTable(page);
    await expectPlotColour(page, '201', YELLOW);
    await expectPlotColour(page, '202', YELLOW);
    const untouched = (await gridCells(page, 'plotGrid')).find((cell) => cell.title === '203');
    if (untouched?.colour === YELLOW) throw new Error('plot 203 is yellow, though nothing was typed there');
    await shoot(`${idiom}-06-plot-table.png`);
  });

  running.delete(host);
  await stopHost(host);
}

await walkOnPhoneAndTablet(walk, { hosts: running });
