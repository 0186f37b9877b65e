// What the plot-table browser tests read and do on the page: wait for the plot table, tap a plot cell where
// the zoomed grid draws it, read a plot cell's colour, and wait for a view's text.

import { byId } from './harness.mjs';

export async function waitForPlotTable(page) {
  await page.waitForSelector(byId('plotGrid'));
  await page.waitForSelector('[data-kind="progressOverlay"]', { state: 'detached' });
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
    await page.waitForFunction(`(${cellsOf})('plotGrid').some((cell) => cell.title === ${JSON.stringify(code)} ` +
      `&& cell.colour === ${JSON.stringify(colour)})`);
  } catch (error) {
    const cell = (await gridCells(page, 'plotGrid')).find((candidate) => candidate.title === code);
    throw new Error(`plot ${code} is ${cell?.colour ?? 'not shown'}, not ${colour}`);
  }
}

export function textIs(page, selector, text) {
  return page.waitForFunction(([s, t]) => document.querySelector(s)?.textContent.trim() === t, [selector, text]);
}
