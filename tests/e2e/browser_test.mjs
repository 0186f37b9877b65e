// The browser host in a real browser: Debian's Chromium, headless, driven by playwright-core. It starts
// the demo host (a storyboard of this folder) and the application itself, each on a free loopback port
// with a fresh FTQ_HOME, uses the page as a person would and saves a screenshot of each screen it visits.
//
//   node browser_test.mjs --host <web_e2e_host> --app <ftq> --screenshots <folder>
//
// It never sleeps: every wait is for a selector or a condition, bounded by a time-out.

import { writeFileSync } from 'node:fs';
import { join } from 'node:path';

import { browserTest, byId, cutTexts, freshFolder, hostFetch, keyedAddress, page, runInBrowser, startHost,
  stopHost } from './harness.mjs';

const { options, steps } = browserTest({ host: 'web_e2e_host', app: 'ftq' });
const step = (name, action) => steps.run(name, action);

async function shoot(page, name) {
  await page.screenshot({ path: join(options.screenshots, name) });
}

async function textOf(page, selector) {
  return (await page.textContent(selector)) ?? '';
}

const hosts = [];
await runInBrowser(async () => {
  const demo = await startHost(options.host, ['--scene', 'WebDemo:Demo']);
  hosts.push(demo);

  await step('the page draws the scene asked for on the command line', async () => {
    await page.goto(demo.address);
    await page.waitForSelector(byId('save'));
    if (!(await textOf(page, byId('save'))).includes('Save plot')) throw new Error('the button has no title');
    const idiom = await page.getAttribute('#device', 'data-idiom');
    if (idiom !== 'phone') throw new Error(`idiom ${idiom}`);
    await shoot(page, '01-demo-screen.png');
  });

  await step('typing goes through the field’s delegate: refused characters never appear', async () => {
    await page.click(byId('digits'));
    await page.waitForFunction(
      (selector) => document.body.dataset.firstResponder === document.querySelector(selector)?.dataset.id,
      byId('digits'));
    await page.keyboard.type('12a3b4');
    await page.waitForFunction((selector) => document.querySelector(selector)?.textContent === '1234', byId('digits'));
    await page.keyboard.press('Backspace');
    await page.keyboard.type('x5');
    await page.waitForFunction((selector) => document.querySelector(selector)?.textContent === '1235', byId('digits'));
    await shoot(page, '02-typed-digits.png');
  });

  await step('a button presents an alert, and its button takes it away', async () => {
    await page.click(byId('save'));
    await page.waitForSelector(byId('alert'), { state: 'visible' });
    await page.waitForFunction((selector) => document.querySelector(selector)?.textContent === 'Plot saved',
      byId('alert.title'));
    const message = await textOf(page, byId('alert.message'));
    if (message !== '1235 plants counted.') throw new Error(`the alert says "${message}"`);
    await shoot(page, '03-alert.png');
    await page.click(`${byId('alert')} [data-kind="button"]:has-text("OK")`);
    await page.waitForSelector(byId('alert'), { state: 'detached' });
    await shoot(page, '04-alert-gone.png');
  });

  await step('the page follows a change no input made (a notice that closes itself)', async () => {
    await page.click(byId('showNotice'));
    await page.waitForSelector(byId('noticeLabel'), { state: 'visible' });
    await shoot(page, '05-notice.png');
    await page.waitForSelector(byId('noticeLabel'), { state: 'hidden' });
  });

  await step('a switch flips, a table scrolls and a row is chosen', async () => {
    await page.click(byId('damage'));
    await page.waitForSelector(`${byId('damage')}[aria-checked="true"]`);
    await page.hover(byId('rows'));
    await page.mouse.wheel(0, 900);
    const row = `${byId('rows')} [data-kind="tableViewCell"]:has-text("Plot 24")`;
    await page.waitForSelector(row, { state: 'visible' });
    await page.click(row);
    await page.waitForSelector(`${row} .accessory.checkmark`);
    await shoot(page, '06-table.png');
  });

  await step('a long press is held until the gesture begins, then lifted', async () => {
    const bar = await page.locator(byId('held')).boundingBox();
    await page.mouse.move(bar.x - 100, bar.y + bar.height / 2);
    await page.mouse.down();
    await page.waitForFunction((selector) => document.querySelector(selector)?.textContent === 'Held 1×', byId('held'));
    await page.mouse.up();
  });

  await step('keys typed at once after a tap on a field reach it, even when a screen from before the tap comes first', async () => {
    // Escape ends the editing left from before: the tap below starts it anew.
    await page.keyboard.press('Escape');
    await page.waitForFunction(() => document.body.dataset.firstResponder === '');
    // The tap waits on its way to the host until the keys are typed.
    let tapSeen;
    const tapOnItsWay = new Promise((resolve) => { tapSeen = resolve; });
    let releaseTap;
    const tapHeld = new Promise((resolve) => { releaseTap = resolve; });
    await page.route('**/api/input', async (route) => {
      if (JSON.parse(route.request().postData() || '{}').type === 'tap') {
        tapSeen();
        await tapHeld;
      }
      await route.continue();
    });
    try {
      await page.click(byId('digits'));
      await tapOnItsWay;
      // Meanwhile the screen changes by another page's input: described before the tap, no field edits in it.
      const shownVersion = Number(await page.getAttribute('body', 'data-version'));
      const rows = await page.getAttribute(byId('rows'), 'data-id');
      const scrolled = await hostFetch(demo, '/api/input', {
        method: 'POST', headers: { 'Content-Type': 'application/json' },
        body: JSON.stringify({ type: 'scroll', view: rows, offset: [0, 0] }),
      });
      if (!scrolled.ok) throw new Error(`the other page's scroll was refused: ${scrolled.status}`);
      await page.waitForFunction((version) => Number(document.body.dataset.version) > version, shownVersion);
      await page.keyboard.type('78');
      releaseTap();
      await page.waitForFunction((selector) => document.querySelector(selector)?.textContent === '123578',
        byId('digits'), { timeout: 10_000 });
      await shoot(page, '07b-typed-at-once.png');
    } finally {
      releaseTap();
      await page.unroute('**/api/input');
    }
  });

  await step('a date picker takes a day picked in the page', async () => {
    await page.click(byId('day'));
    await page.waitForSelector('#date-editor[open]');
    await page.fill('#date-input', '05/17/2024');
    await shoot(page, '07-date-editor.png');
    await page.click('#date-done');
    await page.waitForFunction((selector) => document.querySelector(selector)?.textContent === 'May 17, 2024', byId('day'));
  });

  await step('the development page lists the scenes and opens one', async () => {
    await page.goto(keyedAddress(demo, 'dev'));
    const scene = 'button[data-scene="WebDemo:Demo"]';
    await page.waitForSelector(scene);
    await shoot(page, '08-scenes.png');
    await page.click(scene);
    await page.waitForURL(demo.base);
    await page.waitForSelector(byId('save'));
    // A fresh scene: nothing typed before is in it.
    await page.waitForFunction((selector) => document.querySelector(selector)?.textContent === 'Count', byId('digits'));
  });

  await step('the demo host ends cleanly on SIGTERM', async () => {
    hosts.splice(hosts.indexOf(demo), 1);
    await stopHost(demo);
  });

  const application = await startHost(options.app, []);
  hosts.push(application);

  await step('the application serves its first screen', async () => {
    await page.goto(application.address);
    await page.waitForFunction(() => Number(document.body.dataset.version) > 0);
    await shoot(page, '09-application.png');
  });

  await step('the application ends cleanly on SIGTERM', async () => {
    hosts.splice(hosts.indexOf(application), 1);
    await stopHost(application);
  });

  // Every scene of the storyboard of each device, in English and in German: each opens from the development
  // page, and none of its labels and buttons cuts its text.
  for (const [idiom, storyboard] of [['phone', 'Main'], ['pad', 'iPad']]) {
    for (const language of ['en', 'de']) {
      const home = freshFolder('ftq-e2e-scenes-');
      const region = language === 'de' ? 'DE' : 'US';
      writeFileSync(join(home, 'device.json'), JSON.stringify({ idiom, language, region }));
      const catalog = await startHost(options.app, [], { home });
      hosts.push(catalog);
      await step(`every scene of ${storyboard} opens from the development page, its texts whole (${language})`,
        async () => {
          const storyboards = await (await hostFetch(catalog, 'api/scenes')).json();
          const scenes = storyboards.find((candidate) => candidate.storyboard === storyboard)?.scenes;
          if (!scenes) throw new Error(`the application has no ${storyboard} storyboard`);
          const cut = [];
          for (const { identifier } of scenes) {
            await page.goto(keyedAddress(catalog, 'dev'));
            await page.click(`button[data-scene="${storyboard}:${identifier}"]`);
            await page.waitForURL(catalog.base);
            await page.waitForSelector('#device > [data-id]');
            await shoot(page, `10-${storyboard}-${language}-${identifier}.png`);
            cut.push(...(await page.evaluate(cutTexts)).map((text) => `${identifier}: ${text}`));
          }
          if (cut.length > 0) throw new Error(`texts cut:\n  ${cut.join('\n  ')}`);
        }).catch(() => {}); // counted as failed; the other devices and languages are still looked at
      hosts.splice(hosts.indexOf(catalog), 1);
      await stopHost(catalog);
    }
  }
}, { hosts });
