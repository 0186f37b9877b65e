// The start road in a real browser (Debian's Chromium, headless, driven by playwright-core), on an English
// phone, a German tablet, a German phone and an English tablet: the local identity provider and the
// application run on free loopback ports with a fresh FTQ_HOME for each device; the test walks start screen
// → sign-in at the provider → conditions of use → home, starts the application a second time on the same
// home, passes Sign in with Apple and expects it to go straight on, and saves a screenshot of each screen.
//
//   node start_road_test.mjs --app <ftq> --idp <local-idp> --screenshots <folder>
//
// It never sleeps: every wait is for a selector, a URL or a line of output, bounded by a time-out.

import { spawn } from 'node:child_process';
import { mkdirSync, rmSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { parseArgs } from 'node:util';

import { byId, deviceOf, freePort, freshFolder, inDeviceLanguage, shootFitting, Steps, walkOnPhoneAndTablet }
  from './harness.mjs';

const { values: options } = parseArgs({
  options: { app: { type: 'string' }, idp: { type: 'string' }, screenshots: { type: 'string' } },
});
if (!options.app || !options.idp || !options.screenshots) {
  console.error('usage: node start_road_test.mjs --app <ftq> --idp <local-idp> --screenshots <folder>');
  process.exit(2);
}
// Only this run's screenshots stay in the folder.
rmSync(options.screenshots, { recursive: true, force: true });
mkdirSync(options.screenshots, { recursive: true });

const OUTPUT_LIMIT_MS = 30_000;
const INSIDER = 'field.tester@corporate.example';

// A program of this test, with everything it prints kept for waiting on and for error messages.
function startProgram(program, programArguments, home) {
  const child = spawn(program, programArguments, {
    env: { ...process.env, FTQ_HOME: home },
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  const running = { child, output: '', listeners: new Set() };
  const read = (chunk) => {
    running.output += chunk;
    for (const listener of running.listeners) listener();
  };
  child.stdout.on('data', read);
  child.stderr.on('data', read);
  return running;
}

// Resolves with the first match of `pattern` in what the program prints after `from` characters.
function waitForOutput(running, pattern, from = 0) {
  return new Promise((resolve, reject) => {
    const check = () => {
      const found = running.output.slice(from).match(pattern);
      if (found) {
        finish();
        resolve(found);
      }
    };
    const ended = (code) => {
      finish();
      reject(new Error(`${running.child.spawnfile} ended (${code}) before printing ${pattern}:\n${running.output}`));
    };
    const limit = setTimeout(() => {
      finish();
      reject(new Error(`${running.child.spawnfile} did not print ${pattern}:\n${running.output}`));
    }, OUTPUT_LIMIT_MS);
    function finish() {
      clearTimeout(limit);
      running.listeners.delete(check);
      running.child.off('exit', ended);
    }
    running.listeners.add(check);
    running.child.once('exit', ended);
    check();
  });
}

// Ends a program as Ctrl-C would and expects it to leave cleanly.
async function stopProgram(running) {
  if (running.child.exitCode !== null) {
    throw new Error(`${running.child.spawnfile} had ended (${running.child.exitCode}):\n${running.output}`);
  }
  const ended = new Promise((resolve) => running.child.once('exit', (code, signal) => resolve({ code, signal })));
  running.child.kill('SIGTERM');
  const { code, signal } = await ended;
  if (code !== 0) throw new Error(`${running.child.spawnfile} ended with ${code ?? signal}:\n${running.output}`);
}

let page;
const running = new Set();
const shoot = (name) => shootFitting(page, join(options.screenshots, name));
const steps = new Steps(() => shoot('road-failed.png'));

// Starts a program of the walk; it is ended at the walk's end, or killed when the walk breaks off.
function startWalkProgram(program, programArguments, home) {
  const started = startProgram(program, programArguments, home);
  running.add(started);
  return started;
}

async function stopWalkProgram(started) {
  running.delete(started);
  await stopProgram(started);
}

async function walk(walkName) {
  const say = (english, german) => inDeviceLanguage(walkName, english, german);
  const step = (name, action) => steps.run(`${walkName}: ${name}`, action);
  const shot = (name) => shoot(`${walkName}-${name}`);

  const idpPort = await freePort();
  const idp = startWalkProgram(options.idp, ['--port', String(idpPort)], freshFolder('ftq-road-idp-'));
  await waitForOutput(idp, /local-idp listening on (http:\/\/\S+)/);

  const home = freshFolder(`ftq-road-${walkName}-home-`);
  writeFileSync(join(home, 'device.json'), JSON.stringify(deviceOf(walkName)));
  const appPort = await freePort();
  const appAddress = `http://127.0.0.1:${appPort}/`;
  const startApplication = async () => {
    const app = startWalkProgram(options.app, ['--port', String(appPort),
      '--info', 'FTQIdentityProviderScheme=http', '--info', `FTQIdentityProviderHost=127.0.0.1:${idpPort}`], home);
    await waitForOutput(app, /Open (http:\/\/\S+) in a browser/);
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

  await step('the start button leads to the provider’s sign-in page', async () => {
    await page.click(byId('startButton'));
    await page.waitForURL((url) => url.href.startsWith(`http://127.0.0.1:${idpPort}/`));
    await page.waitForSelector('#sign-in');
    await shot('02-provider.png');
  });

  await step('signing in as a corporate user returns to the conditions of use', async () => {
    await page.click(`button[name="choice"][value="${INSIDER}"]`);
    await page.waitForURL(appAddress);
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
    if (visited.length > 0) throw new Error(`the browser left the application for ${visited.join(', ')}`);
    await shot('09-second-start-home.png');
  });

  await step('the application and the provider end cleanly on SIGTERM', async () => {
    await stopWalkProgram(app);
    await stopWalkProgram(idp);
  });
}

await walkOnPhoneAndTablet({
  steps,
  profilePrefix: 'ftq-road-chromium-',
  opened: (browser) => ({ page } = browser),
  walk,
  hosts: running,
  screenshots: options.screenshots,
});
