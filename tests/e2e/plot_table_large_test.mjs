// The plot table of the largest field (99 treatments × 99 replications, 9,801 plots) in a real browser, on a
// phone and on a tablet, in English and in German: the corner in view at the opening, then the wheel
// scrolls the grid to the far corner, where the cells are drawn as they come into view, and a plot there
// opens value entry. A screenshot of each step.
//
//   node plot_table_large_test.mjs --host <plot_table_host> --screenshots <folder>
//
// It never sleeps: every wait is for a selector or a condition, bounded by a time-out.

import { writeFileSync } from 'node:fs';
import { join } from 'node:path';

import { browserTest, byId, deviceOf, freshFolder, inDeviceLanguage, page, startHost, stopHost, walkOnPhoneAndTablet } from './harness.mjs';
import { cellsOf, expectPlotInView, scrollPlotGridToFarCorner, tapPlot, waitForPlotTable } from './plot_table_page.mjs';

const { options, steps, shoot } = browserTest({ host: 'plot_table_host' });

const running = new Set();

async function walk(idiom) {
  const home = freshFolder(`ftq-plot-table-large-${idiom}-`);
  writeFileSync(join(home, 'device.json'), JSON.stringify(deviceOf(idiom)));
  const host = await startHost(options.host, ['--seed', '99x99'], { home });
  running.add(host);

  await steps.run(`${idiom}: the opening shows replication 99 at the top, treatment 1 on the left`, async () => {
    await page.goto(host.address);
    await waitForPlotTable(page);
    await expectPlotInView(page, '9901', '1');
    await expectPlotInView(page, '9902', '2');
    await shoot(`${idiom}-01-opened.png`);
  });

  await steps.run(`${idiom}: the wheel scrolls the grid to replication 1 and treatment 99`, async () => {
    await scrollPlotGridToFarCorner(page);
    await expectPlotInView(page, '199', '99');
    await expectPlotInView(page, '198', '98');
    await shoot(`${idiom}-02-far-corner.png`);
  });

  await steps.run(`${idiom}: a plot of the far corner opens value entry`, async () => {
    const cells = await page.evaluate(cellsOf, 'plotGrid');
    if (!cells.some((cell) => cell.title === '198')) throw new Error('plot 198 is not drawn');
    await tapPlot(page, '198');
    await page.waitForSelector(byId('datePicker'), { state: 'visible' });
    await page.click(byId('yesButton'));
    await page.waitForFunction(([selector, heading]) => document.querySelector(selector)?.textContent.trim() === heading,
      [byId('plotHeading'), inDeviceLanguage(idiom, 'No. 198-98', 'Nr. 198-98')]);
    await page.waitForSelector('[data-kind="progressOverlay"]', { state: 'detached' });
    await shoot(`${idiom}-03-value-entry.png`);
  });

  running.delete(host);
  await stopHost(host);
}

await walkOnPhoneAndTablet(walk, { hosts: running });
