// The start road in a real browser (Debian's Chromium, headless, driven by playwright-core), on an English
// phone, a German tablet, a German phone and an English tablet: the local identity provider and the
// application run on loopback ports of their own choosing with a fresh FTQ_HOME for each device; the test
// walks start screen (a legal page opened by its link) → sign-in at the provider → conditions of use → home,
// starts the application a second time on the same home, passes Sign in with Apple and expects it to go
// straight on, and saves a screenshot of each screen.
//
//   node start_road_test.mjs --app <ftq> --idp <tools/identity_provider/provider.mjs> --screenshots <folder>
//
// It never sleeps: every wait is for a selector, a URL or a line of output, bounded by a time-out.

import { writeFileSync } from 'node:fs';
import { join } from 'node:path';

import { browserTest, byId, deviceOf, freshFolder, inDeviceLanguage, page, startProgram, stopHost,
  walkOnPhoneAndTablet } from './harness.mjs';

const { options, steps, shoot } = browserTest({ app: 'ftq', idp: 'tools/identity_provider/provider.mjs' });

const INSIDER = 'field.tester@corporate.example';
const LEGAL_HOST = 'legal.corporate.example';

const running = new Set();

// Starts a program of the walk with FTQ_HOME `home` and resolves once it prints `ready`; it is ended at
// the walk's end, or killed when the walk breaks off.
async function startWalkProgram(program, programArguments, home, ready) {
  const started = await startProgram(program, programArguments, { env: { ...process.env, FTQ_HOME: home }, ready });
  running.add(started);
  return started;
}

async function stopWalkProgram(started) {
  running.delete(started);
  await stopHost(started);
}

async function walk(walkName) {
  const say = (english, german) => inDeviceLanguage(walkName, english, german);
  const step = (name, action) => steps.run(`${walkName}: ${name}`, action);
  const shot = (name) => shoot(`${walkName}-${name}`);

  const idp = await startWalkProgram(process.execPath, [options.idp, '--port', '0'], freshFolder('ftq-road-idp-'),
    /identity provider listening on (http:\/\/\S+)/);
  const idpPort = new URL(idp.found[1]).port;

  const home = freshFolder(`ftq-road-${walkName}-home-`);
  writeFileSync(join(home, 'device.json'), JSON.stringify(deviceOf(walkName)));
  // The application starts on a port of its own choosing and again on the same one: the page returns to it.
  let appPort = 0;
  let appAddress;
  const startApplication = async () => {
    const app = await startWalkProgram(options.app, ['--port', String(appPort),
      '--info', 'FTQIdentityProviderScheme=http', '--info', `FTQIdentityProviderHost=127.0.0.1:${idpPort}`,
      '--info', `FTQLegalPageHost=${LEGAL_HOST}`], home,
      /Open (http:\/\/\S+) in a browser/);
    appAddress = app.found[1];
    appPort = new URL(appAddress).port;
    return app;
  };

  let app = await startApplication();

  await step('the start screen shows the title, the start button and the version', async () => {
    await page.goto(appAddress);
    await page.waitForSelector(byId('startButton'));
    const start = await page.textContent(byId('startButton'));
    if (!start.includes(say('Get started here', 'Hier beginnen'))) throw new Error(`the start button says "${start}"`);
    const version = await page.textContent(byId('versionLabel'));
    if (version.trim() !== 'v3.1') throw new Error(`the version reads "${version}"`);
    await shot('01-start.png');
  });

  await step('the privacy link the person taps opens the legal page in a page of its own', async () => {
    // The legal pages' site, answered here.
    await page.context().route(`https://${LEGAL_HOST}/**`,
      (route) => route.fulfill({ contentType: 'text/html', body: '<title>Privacy</title><h1>Privacy</h1>' }));
    const opened = page.context().waitForEvent('page');
    await page.click(byId('privacyLink'));
    const legal = await opened;
    await legal.waitForLoadState();
    if (!legal.url().startsWith(`https://${LEGAL_HOST}/`)) throw new Error(`the page opened ${legal.url()}`);
    await legal.close();
    await page.context().unroute(`https://${LEGAL_HOST}/**`);
  });

  await step('the start button leads to the provider’s sign-in page', async () => {
    await page.click(byId('startButton'));
    await page.waitForURL((url) => url.href.startsWith(`http://127.0.0.1:${idpPort}/`));
    await page.waitForSelector('#sign-in');
    await shot('02-provider.png');
  });

  await step('signing in as a corporate user returns to the conditions of use', async () => {
    await page.click(`button[name="choice"][value="${INSIDER}"]`);
    // Back on the page by the way back, which hands its address to the host with the key the page keeps.
    await page.waitForURL(new URL('/', appAddress).href);
    await page.waitForSelector(byId('conditionLabel'), { state: 'visible' });
    await page.waitForSelector(byId('couCheckBox'), { state: 'visible' });
    await shot('03-conditions.png');
  });

  await step('ticking the box and accepting opens home with the one-time advice', async () => {
    // The box sits under the text: the person scrolls down to it first.
    await page.hover(byId('conditionsText'));
    await page.mouse.wheel(0, 2000);
    await page.waitForFunction((selector) => {
      const box = document.querySelector(selector)?.getBoundingClientRect();
      const text = document.querySelector('[data-accessibility-id="conditionsText"]')?.getBoundingClientRect();
      return box && text && box.top >= text.top && box.bottom <= text.bottom;
    }, byId('couCheckBox'));
    await page.click(byId('couCheckBox'));
    await page.waitForSelector(`${byId('couCheckBox')} img[src$="COUCheckBox"]`);
    await shot('04-ticked.png');
    await page.click(byId('acceptButton'));
    const advice = `[data-kind="button"]:has-text("${say('Continue', 'Weiter')}")`;
    await page.waitForSelector(advice, { state: 'visible' });
    await shot('05-advice.png');
    await page.click(advice);
    await page.waitForSelector(advice, { state: 'detached' });
    await page.waitForSelector(byId('newAssessment'), { state: 'visible' });
    await shot('06-home.png');
  });

  await step('a tile opens its screen and its back button returns home', async () => {
    await page.click(byId('storedAssessments'));
    await page.waitForFunction(([selector, title]) => document.querySelector(selector)?.textContent === title,
      [byId('screenTitle'), say('Stored assessments', 'Gespeicherte Bonituren')]);
    await shot('07-stored-assessments.png');
    await page.click(byId('backButton'));
    await page.waitForSelector(byId('newAssessment'), { state: 'visible' });
  });

  await step('the theme switch turns home light', async () => {
    await page.click(byId('themeSwitch'));
    await page.waitForSelector(`${byId('themeSwitch')}[aria-checked="false"]`);
    await shot('08-home-light.png');
  });

  await stopWalkProgram(app);
  app = await startApplication();

  await step('a second start within 31 days passes the Apple ID gate and goes straight home', async () => {
    await page.goto(appAddress);
    const visited = [];
    const note = (frame) => visited.push(frame.url());
    page.on('framenavigated', note);
    await page.waitForSelector(byId('appleSignInButton'));
    // The system asks for the Apple ID in the device's language.
    const question = say('Apple ID', 'Apple-ID');
    let asked = '';
    page.once('dialog', async (dialog) => {
      asked = dialog.message();
      await dialog.accept('ada@example.test');
    });
    await page.click(byId('appleSignInButton'));
    await page.waitForSelector(byId('newAssessment'), { state: 'visible' });
    page.off('framenavigated', note);
    if (!asked.includes(question)) throw new Error(`the page asked "${asked}"`);
    const elsewhere = visited.filter((url) => new URL(url).origin !== new URL(appAddress).origin);
    if (elsewhere.length > 0) throw new Error(`the browser left the application for ${elsewhere.join(', ')}`);
    await shot('09-second-start-home.png');
  });

  await step('the application and the provider end cleanly on SIGTERM', async () => {
    await stopWalkProgram(app);
    await stopWalkProgram(idp);
  });
}

await walkOnPhoneAndTablet(walk, { hosts: running });
