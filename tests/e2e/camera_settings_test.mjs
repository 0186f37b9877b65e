// The way back to the camera after its access was refused, in a real browser (Debian's Chromium, headless,
// driven by playwright-core) on a phone and on a tablet: the system's camera question is left standing while
// the person refuses the camera on the settings page (reached by its address), which ends the question; the
// next tap offers Settings, which opens the application's settings page in the page; there
// the camera is allowed, the person comes back to the camera left open, which now shows its picture and
// takes a photo. The settings page shows the device's language. A screenshot of each step.
//
//   node camera_settings_test.mjs --host <plot_table_host> --screenshots <folder>
//
// It never sleeps: every wait is for a selector or a condition, bounded by a time-out.

import { readFileSync } from 'node:fs';
import { join } from 'node:path';

import { answerPrompt, browserTest, byId, deviceOf, FAKE_CAMERA, openValueEntryOfPlot101, page, startPlotTableHost,
  stopHost, waitForCameraPicture, waitForScreen, walkOnPhoneAndTablet } from './harness.mjs';

const { options, steps, shoot } = browserTest({ host: 'plot_table_host' });

const running = new Set();

const cameraChoice = (answer) => `[role="radiogroup"][data-access="camera"] [data-answer="${answer}"]`;

async function walk(idiom) {
  const device = deviceOf(idiom);
  const words = device.language === 'de' ? { settings: 'Einstellungen', camera: 'Kamera', allow: 'Erlauben' }
                                  : { settings: 'Settings', camera: 'Camera', allow: 'Allow' };
  const host = await startPlotTableHost(options.host, `ftq-camera-settings-${idiom}-`,
                                        { ...device, cameraSource: 'browser' });
  const { home } = host;
  running.add(host);

  await steps.run(`${idiom}: value entry opens for plot 101`, async () => {
    await openValueEntryOfPlot101(page, host.address);
    await shoot(`${idiom}-00-value-entry.png`);
  });

  await steps.run(`${idiom}: the camera's question left standing is answered by a refusal in the settings`, async () => {
    await page.click(byId('cameraButton'));
    await page.waitForSelector(byId('systemPrompt.deny'), { state: 'visible' });
    await shoot(`${idiom}-01-question.png`);
    await page.goto(new URL('/settings', host.address).href);
    await page.waitForSelector('body[data-ready="true"]');
    await page.waitForSelector(`${cameraChoice('notDetermined')}[aria-checked="true"]`);
    await page.click(cameraChoice('denied'));
    await page.waitForSelector(`${cameraChoice('denied')}[aria-checked="true"]`);
    await page.click('#back');
    await page.waitForURL((url) => url.pathname === '/');
    // The question is over: the camera it held open closes, as after a refusal at the question.
    await waitForScreen(page, byId('valueGrid'));
    await page.waitForSelector(byId('systemPrompt'), { state: 'detached' });
    await page.waitForSelector('[data-kind="cameraPreview"]', { state: 'detached' });
    await shoot(`${idiom}-01-refused-in-settings.png`);
  });

  await steps.run(`${idiom}: the next tap offers Settings, which opens the settings page`, async () => {
    const settings = page.locator(`${byId('alert')} [data-kind="button"]`, { hasText: words.settings });
    // The camera may still be closing when value entry shows again: a tap then is not taken yet.
    for (let tap = 0; tap < 3 && !(await settings.isVisible()); ++tap) {
      await page.click(byId('cameraButton'));
      await settings.waitFor({ state: 'visible', timeout: 3_000 }).catch(() => {});
    }
    await settings.waitFor({ state: 'visible' });
    await shoot(`${idiom}-02-alert.png`);
    await settings.click();
    await page.waitForURL(/\/settings$/);
    await page.waitForSelector('body[data-ready="true"]');
    const checked = await page.getAttribute(cameraChoice('denied'), 'aria-checked');
    if (checked !== 'true') throw new Error('the settings page does not show the camera refused');
    const heading = await page.textContent('#permissions h2:nth-of-type(2)');
    if (heading !== words.camera) throw new Error(`the camera's heading reads "${heading}"`);
    await shoot(`${idiom}-03-settings.png`);
  });

  await steps.run(`${idiom}: the camera is allowed there, kept with the other answers`, async () => {
    await page.click(cameraChoice('authorized'));
    await page.waitForSelector(`${cameraChoice('authorized')}[aria-checked="true"]`);
    const text = await page.textContent(cameraChoice('authorized'));
    if (text !== words.allow) throw new Error(`the choice reads "${text}"`);
    const kept = JSON.parse(readFileSync(join(home, 'permissions.json'), 'utf8'));
    if (kept.camera !== 'authorized') throw new Error(`permissions.json keeps ${JSON.stringify(kept)}`);
    await shoot(`${idiom}-04-allowed.png`);
  });

  await steps.run(`${idiom}: back in the application, the camera left open starts and takes a photo`, async () => {
    await page.click('#back');
    await page.waitForURL((url) => url.pathname === '/');
    // The camera screen the refused camera opened is where the person left it; with access now given it
    // shows the camera's picture without being opened again.
    await page.waitForSelector(byId('takePhoto'));
    await waitForCameraPicture(page);
    await shoot(`${idiom}-05-camera.png`);
    await page.click(byId('takePhoto'));
    await page.waitForSelector(byId('systemPrompt.allow'), { state: 'visible' });
    await answerPrompt(page, 'systemPrompt.allow');
    await page.waitForSelector('[data-kind="cameraPreview"]', { state: 'detached' });
    await waitForScreen(page, byId('valueGrid'));
    await shoot(`${idiom}-06-photo-taken.png`);
  });

  running.delete(host);
  await stopHost(host);
}

await walkOnPhoneAndTablet(walk, { extraFlags: FAKE_CAMERA, hosts: running });
