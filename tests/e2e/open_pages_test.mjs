// Many pages of one host open at once, in one browser: every page shows the same live screen, input from
// any of them is answered, and when the host restarts the pages say so and come back by themselves.
//
//   node open_pages_test.mjs --host <web_e2e_host> --screenshots <folder>
//
// It never sleeps: every wait is for a selector or a condition, bounded by a time-out.

import { mkdirSync, readdirSync, rmSync } from 'node:fs';
import { join } from 'node:path';
import { parseArgs } from 'node:util';

import { byId, exitWhenPrinted, openBrowser, removeFreshFolders, startHost, Steps, stopHost } from './harness.mjs';

const { values: options } = parseArgs({ options: { host: { type: 'string' }, screenshots: { type: 'string' } } });
if (!options.host || !options.screenshots) {
  console.error('usage: node open_pages_test.mjs --host <web_e2e_host> --screenshots <folder>');
  process.exit(2);
}
mkdirSync(options.screenshots, { recursive: true });
for (const name of readdirSync(options.screenshots)) {
  if (name.endsWith('.png')) rmSync(join(options.screenshots, name));
}

// More pages than the six connections a browser opens to one host.
const PAGES = 8;
const SWITCH_ON = `${byId('damage')}[aria-checked="true"]`;
const SWITCH_OFF = `${byId('damage')}[aria-checked="false"]`;

const hosts = [];
let context;
let pages = [];
const shoot = (page, name) => page.screenshot({ path: join(options.screenshots, name) });
const steps = new Steps(async () => shoot(pages.at(-1), 'failed.png'));
const onEveryPage = (wait) => Promise.all(pages.map(wait));

try {
  let first;
  ({ context, page: first } = await openBrowser('ftq-e2e-pages-'));
  pages = [first];
  let demo = await startHost(options.host, ['--scene', 'WebDemo:Demo']);
  hosts.push(demo);

  await steps.run(`${PAGES} pages open the same screen`, async () => {
    // One after the other: the pages of one site share the browser's script thread.
    for (const page of pages) await page.goto(demo.address);
    while (pages.length < PAGES) {
      const page = await context.newPage();
      await page.goto(demo.address);
      pages.push(page);
    }
    await onEveryPage((page) => page.waitForSelector(SWITCH_OFF));
    await shoot(pages.at(-1), '01-last-of-the-pages.png');
  });

  await steps.run('a tap in the last page is answered and every page shows its outcome', async () => {
    // The pages share one waiting request: it is answered with the new screen and tells the others, unless
    // the page that tapped is the one waiting, whose answer to the tap tells them.
    const answeredWaits = [];
    const countWait = (request) => {
      if (request.url().includes('/api/screen?after=')) answeredWaits.push(request.url());
    };
    context.on('requestfinished', countWait);
    await pages.at(-1).click(byId('damage'));
    await onEveryPage((page) => page.waitForSelector(SWITCH_ON));
    const versions = new Set(await Promise.all(pages.map((page) => page.evaluate(() => document.body.dataset.version))));
    if (versions.size !== 1) throw new Error(`the pages show versions ${[...versions]}`);
    context.off('requestfinished', countWait);
    if (answeredWaits.length > 1) throw new Error(`${answeredWaits.length} waiting requests were answered`);
  });

  await steps.run('with the first page closed the others still follow a change no input made', async () => {
    await pages.shift().close();
    await pages[0].click(byId('showNotice'));
    await onEveryPage((page) => page.waitForSelector(byId('noticeLabel'), { state: 'visible' }));
    await onEveryPage((page) => page.waitForSelector(byId('noticeLabel'), { state: 'hidden' }));
  });

  await steps.run('while the host is away every page says so', async () => {
    hosts.splice(hosts.indexOf(demo), 1);
    await stopHost(demo);
    await onEveryPage((page) => page.waitForSelector('body[data-host="away"]'));
    const notice = await pages[0].textContent('#status');
    if (!notice.includes('not answering')) throw new Error(`the status line says "${notice}"`);
    await shoot(pages[0], '02-host-away.png');
  });

  await steps.run('the host started again: the pages come back by themselves and take input', async () => {
    demo = await startHost(options.host, ['--scene', 'WebDemo:Demo'], { port: demo.port, home: demo.home });
    hosts.push(demo);
    await onEveryPage((page) => page.waitForSelector('body[data-host="here"]'));
    // The new host's screen, though it counts its versions from the start again.
    await onEveryPage((page) => page.waitForSelector(SWITCH_OFF));
    await shoot(pages[0], '03-host-back.png');
    await pages.at(-1).click(byId('damage'));
    await onEveryPage((page) => page.waitForSelector(SWITCH_ON));
  });

  await steps.run('the host ends cleanly on SIGTERM under open pages', async () => {
    hosts.splice(hosts.indexOf(demo), 1);
    await stopHost(demo);
  });
} catch (error) {
  if (steps.failed === 0) console.log(`not ok - setting up\n  ${String(error.stack || error).replaceAll('\n', '\n  ')}`);
  steps.failed = Math.max(steps.failed, 1);
} finally {
  for (const host of hosts) host.child.kill('SIGKILL');
  await context?.close();
  removeFreshFolders();
}
console.log(steps.summary());
console.log(`screenshots: ${options.screenshots}`);
exitWhenPrinted(steps.succeeded() ? 0 : 1);
