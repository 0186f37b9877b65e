// The plot table in a real browser (Debian's Chromium, headless, driven by playwright-core), on a phone and
// on a tablet: a stored assessment's field map, a plot move, an added row and an added column, the date
// check of an assessment not dated today, value entry and back, then home, a restart of the application and the plot table again with the same layout. A
// screenshot of each step.
//
//   node plot_table_test.mjs --host <plot_table_host> --screenshots <folder>
//
// The stored assessment: the test host (plot_table_host.cpp) stores one with 4 treatments and 3
// replications into the fresh container with the screen tests' helper before the application starts, and
// opens its plot table over the home screen as the library does. The same container, started again,
// shows what the first run left.
//
// It never sleeps: every wait is for a selector or a condition, bounded by a time-out.

import { writeFileSync } from 'node:fs';
import { join } from 'node:path';

import { browserTest, byId, deviceOf, freshFolder, inDeviceLanguage, page, startHost, stopHost, walkOnPhoneAndTablet } from './harness.mjs';
import { chooseOption, expectGrid, tapPlot, waitForPlotTable } from './plot_table_page.mjs';

const { options, steps, shoot } = browserTest({ host: 'plot_table_host' });

const running = new Set();

const SEEDED = ['301/1 302/2 303/3 304/4', '201/1 202/2 203/3 204/4', '101/1 102/2 103/3 104/4'];
const MOVED = ['301/1 302/2 303/3 304/4', '201/1 202/2 203/3 204/4', '101/3 102/2 103/1 104/4'];
const GROWN = ['-- -- -- -- --', '301/1 302/2 303/3 304/4 --', '201/1 202/2 203/3 204/4 --', '101/3 102/2 103/1 104/4 --'];

async function walk(idiom) {
  const home = freshFolder(`ftq-plot-table-${idiom}-`);
  writeFileSync(join(home, 'device.json'), JSON.stringify(deviceOf(idiom)));
  let host = await startHost(options.host, ['--seed', '4x3'], { home });
  running.add(host);

  await steps.run(`${idiom}: the plot table shows the field map, replication 1 at the bottom`, async () => {
    await page.goto(host.address);
    await waitForPlotTable(page);
    await expectGrid(page, SEEDED);
    const title = (await page.textContent(byId('plotTableTitle'))).trim();
    if (!title.startsWith(inDeviceLanguage(idiom, 'Plot table - T1_', 'Parzellentabelle - T1_'))) throw new Error(`the title reads "${title}"`);
    await shoot(`${idiom}-01-field-map.png`);
  });

  await steps.run(`${idiom}: a plot move swaps the treatment labels of two plots of one replication`, async () => {
    await chooseOption(page, 'movePlotButton', () => shoot(`${idiom}-02a-layout-options.png`));
    await tapPlot(page, '101');
    await page.waitForFunction(() => [...document.querySelectorAll('[data-accessibility-id="plotGrid"] [data-kind="button"]')]
      .some((cell) => getComputedStyle(cell).backgroundColor === 'rgb(135, 206, 235)'));
    await shoot(`${idiom}-02-plot-picked.png`);
    await tapPlot(page, '103');
    await expectGrid(page, MOVED);
    await shoot(`${idiom}-03-plot-moved.png`);
  });

  await steps.run(`${idiom}: an added row goes on top, an added column on the right`, async () => {
    await chooseOption(page, 'addRowButton');
    await expectGrid(page, ['-- -- -- --', ...MOVED]);
    await chooseOption(page, 'addColumnButton');
    await expectGrid(page, GROWN);
    await shoot(`${idiom}-04-row-and-column-added.png`);
  });

  await steps.run(`${idiom}: a plot of an assessment not dated today asks for the date first`, async () => {
    await tapPlot(page, '202');
    await page.waitForSelector(byId('datePicker'), { state: 'visible' });
    await shoot(`${idiom}-05-date-check.png`);
  });

  await steps.run(`${idiom}: the confirmed date opens value entry for the plot, which leads back`, async () => {
    await page.click(byId('yesButton'));
    await page.waitForFunction(([selector, heading]) => document.querySelector(selector)?.textContent.trim() === heading,
      [byId('plotHeading'), inDeviceLanguage(idiom, 'No. 202-2', 'Nr. 202-2')]);
    await page.waitForSelector(byId('valueGrid'), { state: 'visible' });
    await page.waitForSelector('[data-kind="progressOverlay"]', { state: 'detached' });
    await shoot(`${idiom}-06-value-entry.png`);
    await page.click(byId('key4'));
    await page.click(byId('backButton'));
    await waitForPlotTable(page);
    await expectGrid(page, GROWN);
  });

  await steps.run(`${idiom}: once a plot has values, the layout options warn first`, async () => {
    // The plot table back in front marks the plot with a value.
    await page.waitForFunction(() => [...document.querySelectorAll('[data-accessibility-id="plotGrid"] [data-kind="button"]')]
      .some((cell) => cell.textContent.includes('202') && getComputedStyle(cell).backgroundColor === 'rgb(255, 255, 0)'));
    await page.click(byId('settingsButton'));
    await page.waitForSelector(byId('yesButton'), { state: 'visible' });
    await shoot(`${idiom}-06b-layout-warning.png`);
    await page.click(byId('yesButton'));
    await page.waitForSelector(byId('cancelButton'), { state: 'visible' });
    await page.click(byId('cancelButton'));
    await page.waitForSelector(byId('cancelButton'), { state: 'detached' });
    await expectGrid(page, GROWN);
  });

  await steps.run(`${idiom}: after home and a restart the plot table shows the same layout`, async () => {
    await page.click(byId('backButton'));
    await page.waitForSelector(byId('newAssessment'), { state: 'visible' });
    running.delete(host);
    await stopHost(host);
    host = await startHost(options.host, ['--seed', '4x3'], { home, port: host.port });
    running.add(host);
    await page.goto(host.address);
    await waitForPlotTable(page);
    await expectGrid(page, GROWN);
    await shoot(`${idiom}-07-after-restart.png`);
  });

  running.delete(host);
  await stopHost(host);
}

await walkOnPhoneAndTablet(walk, { hosts: running });
