// Many pages of one host open at once, in one browser: every page shows the same live screen, input from
// any of them is answered, and when the host restarts the pages say so and ask for the address it prints
// (each start is an origin of its own, which the earlier pages never reach).
//
//   node open_pages_test.mjs --host <web_e2e_host> --screenshots <folder>
//
// It never sleeps: every wait is for a selector or a condition, bounded by a time-out.

import http from 'node:http';
import { join } from 'node:path';

import { browserTest, byId, context, hostFetch, page, runInBrowser, startHost, stopHost } from './harness.mjs';

const { options, steps } = browserTest({ host: 'web_e2e_host' });

// More pages than the six connections a browser opens to one host.
const PAGES = 8;
const SWITCH_ON = `${byId('damage')}[aria-checked="true"]`;
const SWITCH_OFF = `${byId('damage')}[aria-checked="false"]`;

const hosts = [];
let pages = [];
const shoot = (page, name) => page.screenshot({ path: join(options.screenshots, name) });
const onEveryPage = (wait) => Promise.all(pages.map(wait));

await runInBrowser(async () => {
  pages = [page];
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

  await steps.run('a page of another port can neither drive the host nor frame it', async () => {
    const settingsURL = new URL('api/settings', demo.base);
    const cameraAnswer = async () => (await (await hostFetch(demo, 'api/settings')).json()).permissions[0].answer;
    const before = await cameraAnswer();
    // A request hidden in the body of one the host refuses (text from another site): were the refused body
    // read as the next request on the kept connection, it would change the camera's answer. It even carries
    // the page's key, which no other site can know, so that only the framing keeps it out.
    const hiddenBody = JSON.stringify({ access: 'camera', answer: before === 'denied' ? 'authorized' : 'denied' });
    const hidden = `POST /api/settings HTTP/1.1\r\nHost: ${settingsURL.host}\r\nAuthorization: Bearer ${demo.token}\r\n` +
                   `Content-Type: application/json\r\nContent-Length: ${Buffer.byteLength(hiddenBody)}\r\n\r\n${hiddenBody}`;
    const attacker = http.createServer((request, response) => {
      response.setHeader('Content-Type', 'text/html; charset=utf-8');
      response.end(`<!DOCTYPE html><title>Win a prize</title><h1>Win a prize</h1>
<iframe id="frame" src="${demo.address}" style="opacity: 0.3" width="600" height="400"></iframe>
<script>
  window.framed = new Promise((resolve) => document.getElementById('frame').addEventListener('load', resolve));
  window.posted = Promise.all([1, 2, 3].map(() => fetch(${JSON.stringify(settingsURL.href)},
    { mode: 'no-cors', method: 'POST', body: ${JSON.stringify(hidden)} }).catch(() => null)));
</script>`);
    });
    await new Promise((resolve) => attacker.listen(0, '127.0.0.1', resolve));
    const page = await context.newPage();
    try {
      await page.goto(`http://127.0.0.1:${attacker.address().port}/`);
      await page.evaluate(() => window.posted);
      await page.evaluate(() => window.framed);
      const frame = page.frames().find((candidate) => candidate !== page.mainFrame());
      if (frame && await frame.$('#device').catch(() => null)) throw new Error('a page of another port framed the host');
      await shoot(page, '05-a-page-of-another-port.png');
      const after = await cameraAnswer();
      if (after !== before) throw new Error(`the camera's answer changed from ${before} to ${after}`);
    } finally {
      await page.close();
      attacker.close();
    }
  });

  await steps.run('while the host is away every page says so', async () => {
    hosts.splice(hosts.indexOf(demo), 1);
    await stopHost(demo);
    await onEveryPage((page) => page.waitForSelector('body[data-host="away"]'));
    const notice = await pages[0].textContent('#status');
    if (!notice.includes('not answering')) throw new Error(`the status line says "${notice}"`);
    await shoot(pages[0], '02-host-away.png');
  });

  await steps.run('the host started again with a new key: every page asks for its address', async () => {
    demo = await startHost(options.host, ['--scene', 'WebDemo:Demo'], { port: demo.port, home: demo.home });
    hosts.push(demo);
    await onEveryPage((page) => page.waitForFunction(
      () => document.getElementById('status').textContent.includes('open the address the application printed')));
    if (await pages[0].getAttribute('body', 'data-host') !== 'away') throw new Error('the page shows the host as here');
    await shoot(pages[0], '03-host-back-with-a-new-key.png');
  });

  await steps.run('the new address opens the new start\'s page; the earlier pages never get its key', async () => {
    const opened = await context.newPage();
    await opened.goto(demo.address);
    await opened.waitForSelector(SWITCH_OFF);
    await opened.click(byId('damage'));
    await opened.waitForSelector(SWITCH_ON);
    await shoot(opened, '04-host-back.png');
    // The earlier start's pages are of another origin: its storage never holds the new key, and they go on
    // saying what to open.
    for (const page of pages) {
      if (await page.getAttribute('body', 'data-host') !== 'away') throw new Error(`${page.url()} shows the host as here`);
      const stored = await page.evaluate(() => JSON.stringify({ ...localStorage }));
      if (stored.includes(demo.token)) throw new Error(`${page.url()} holds the new key`);
    }
    pages.push(opened);
  });

  await steps.run('the host ends cleanly on SIGTERM under open pages', async () => {
    hosts.splice(hosts.indexOf(demo), 1);
    await stopHost(demo);
  });
}, { hosts });
