// What the plot-table browser tests read and do on the page: wait for the plot table, read the grid as a
// person reads it, tap a plot cell where the zoomed grid draws it, take a layout option, read a plot cell's
// colour, and wait for a view's text.

import { byId, waitForExpression } from './harness.mjs';

export async function waitForPlotTable(page) {
  await page.waitForSelector(byId('plotGrid'));
  await page.waitForSelector('[data-kind="progressOverlay"]', { state: 'detached' });
}

// The grid as a person reads it, in the page: rows from the top, cells from the left, each "code/label"
// or "--" for an empty cell.
export function readGrid() {
  const grid = document.querySelector('[data-accessibility-id="plotGrid"]');
  if (!grid) return [];
  const cells = [...grid.querySelectorAll('[data-kind="button"]')].map((element) => {
    const box = element.getBoundingClientRect();
    const title = element.querySelector(':scope > .text')?.textContent.trim() ?? '';
    const label = element.querySelector(':scope > [data-kind="label"]')?.textContent.trim() ?? '';
    return { top: Math.round(box.top), left: box.left, text: title ? `${title}/${label}` : '--' };
  });
  const rows = new Map();
  for (const cell of cells.sort((a, b) => a.top - b.top || a.left - b.left)) {
    if (!rows.has(cell.top)) rows.set(cell.top, []);
    rows.get(cell.top).push(cell.text);
  }
  return [...rows.values()].map((row) => row.join(' '));
}

// Waits until the grid reads `rows`; else says what it shows.
export async function expectGrid(page, rows) {
  try {
    await waitForExpression(page, `JSON.stringify((${readGrid})()) === ${JSON.stringify(JSON.stringify(rows))}`);
  } catch (error) {
    throw new Error(`the grid shows ${JSON.stringify(await page.evaluate(readGrid))}, not ${JSON.stringify(rows)}`);
  }
}

// Opens the layout options and takes `button`; `whileShown` runs while the options show (a screenshot, say).
export async function chooseOption(page, button, whileShown) {
  await page.click(byId('settingsButton'));
  await page.waitForSelector(byId(button), { state: 'visible' });
  await whileShown?.();
  await page.click(byId(button));
  await page.waitForSelector(byId(button), { state: 'detached' });
}

// The cells of the grid inside the view with this identifier: their titles and where they lie.
export function cellsOf(gridIdentifier) {
  const grid = document.querySelector(`[data-accessibility-id="${gridIdentifier}"]`);
  if (!grid) return [];
  return [...grid.querySelectorAll('[data-kind="button"]')].map((element) => {
    const box = element.getBoundingClientRect();
    return {
      title: element.querySelector(':scope > .text')?.textContent.trim() ?? '',
      x: box.left + box.width / 2,
      y: box.top + box.height / 2,
      visible: box.width > 0 && getComputedStyle(element).visibility !== 'hidden' &&
        getComputedStyle(element).display !== 'none',
      colour: getComputedStyle(element).backgroundColor,
    };
  });
}

export function gridCells(page, gridIdentifier) {
  return page.evaluate(cellsOf, gridIdentifier);
}

// A tap in the middle of the first visible cell of the grid that shows this title.
export async function tapGridCell(page, gridIdentifier, title) {
  const cell = (await gridCells(page, gridIdentifier)).find((candidate) => candidate.visible && candidate.title === title);
  if (!cell) throw new Error(`no cell of ${gridIdentifier} shows "${title}"`);
  await page.mouse.click(cell.x, cell.y);
}

export const tapPlot = (page, code) => tapGridCell(page, 'plotGrid', code);

// Waits until the plot cell with this code has the background colour ("rgb(…)").
export async function expectPlotColour(page, code, colour) {
  try {
    await waitForExpression(page, `(${cellsOf})('plotGrid').some((cell) => cell.title === ${JSON.stringify(code)} ` +
      `&& cell.colour === ${JSON.stringify(colour)})`);
  } catch (error) {
    const cell = (await gridCells(page, 'plotGrid')).find((candidate) => candidate.title === code);
    throw new Error(`plot ${code} is ${cell?.colour ?? 'not shown'}, not ${colour}`);
  }
}

export function textIs(page, selector, text) {
  return page.waitForFunction(([s, t]) => document.querySelector(s)?.textContent.trim() === t, [selector, text]);
}

// Waits until the plot grid draws the cell of the plot code inside the grid's frame (with this treatment
// label, when one is given): the grid draws only the cells in view.
export async function expectPlotInView(page, code, label) {
  await page.waitForFunction(([wanted, treatment]) => {
    const grid = document.querySelector('[data-accessibility-id="plotGrid"]')?.getBoundingClientRect();
    if (!grid) return false;
    return [...document.querySelectorAll('[data-accessibility-id="plotGrid"] [data-kind="button"]')].some((cell) => {
      const box = cell.getBoundingClientRect();
      const title = cell.querySelector(':scope > .text')?.textContent.trim();
      const shown = cell.querySelector(':scope > [data-kind="label"]')?.textContent.trim();
      return title === wanted && (treatment === null || shown === treatment) && box.left >= grid.left - 1 &&
        box.right <= grid.right + 1 && box.top >= grid.top - 1 && box.bottom <= grid.bottom + 1;
    });
  }, [code, label ?? null]);
}

// Turns the wheel over the plot grid until it has scrolled to its bottom-right corner.
export async function scrollPlotGridToFarCorner(page) {
  const grid = await page.locator(byId('plotGrid')).boundingBox();
  await page.mouse.move(grid.x + grid.width / 2, grid.y + grid.height / 2);
  for (let turn = 0; turn < 40; ++turn) await page.mouse.wheel(2000, 2000);
}
