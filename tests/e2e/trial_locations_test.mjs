// From the home screen to the trial-location map in a real browser, on a phone and on a tablet: three
// stored assessments (two with GPS), the system's location question answered in the device, two picked cards,
// two markers, a tapped marker's route and texts from the local directions service, and the share sheet
// copying the locations; then the location withdrawn and allowed in the settings, with the map open, and
// the grid's degrees about the date line, each written whole, also for a parallel dragged up to the
// map's top edge. A screenshot of each screen.
//
//   node trial_locations_test.mjs --app <ftq> --seed <seed_trial_locations> --directions <local-directions>
//                                 --screenshots <folder>
//
// It never sleeps: every wait is for a selector, a condition or a line of output, bounded by a time-out.

import { join } from 'node:path';

import { answerPrompt, browserTest, byId, context, deviceOf, hostFetch, idiomOf, inDeviceLanguage,
  inputFromAnotherDevice, page,
  seededTrialHome, startDirections, startTrialLocationApp, stopHost, TRIAL_DEVICE_POSITION as DEVICE_POSITION,
  trialCard as card, walkOnPhoneAndTablet } from './harness.mjs';

const { options, steps, shoot } = browserTest({ app: 'ftq', seed: 'seed_trial_locations', directions: 'local_directions_server' });

// A fresh home with the stored assessments and the device: its idiom, the location permission not yet
// asked, and its position: known to the phone, the browser's own on the tablet.
function prepareHome(idiom) {
  const position = idiomOf(idiom) === 'pad' ? { locationFromBrowser: true } : { location: DEVICE_POSITION };
  return seededTrialHome(options.seed, `ftq-locations-${idiom}-`, [],
                         { ...deviceOf(idiom), locationAuthorization: 'notDetermined', ...position });
}

let directions;
const hosts = [];

async function walk(idiom) {
  const app = await startTrialLocationApp(options.app, idiom, prepareHome(idiom), directions);
  hosts.push(app);
  // The system's questions are the device's own: the browser is never asked.
  const browserQuestions = [];
  const onDialog = (dialog) => {
    browserQuestions.push(dialog.message());
    dialog.dismiss();
  };
  page.on('dialog', onDialog);

  await steps.run(`${idiom}: the trial-location tile opens the selector, which asks for the location in the device`, async () => {
    await page.goto(app.address);
    await page.click(byId('trialLocations'));
    await page.waitForSelector(card('NOGPS-1'));
    await page.waitForFunction(() => document.querySelectorAll('[data-class="AssessmentLocationSelectorCell"]').length === 3);
    const question = inDeviceLanguage(idiom, 'Allow “FTQ” to use your location?', '„FTQ“ erlauben, deinen Standort zu verwenden?');
    await page.waitForSelector(`${byId('systemPrompt')} :text("${question}")`);
    await page.waitForSelector(`${byId('systemPrompt.allow')} :text("${inDeviceLanguage(idiom, 'Allow', 'Erlauben')}")`);
    await shoot(`${idiom}-01-location-question.png`);
    await answerPrompt(page, 'systemPrompt.allow');
    if (browserQuestions.length > 0) throw new Error(`the browser was asked: ${JSON.stringify(browserQuestions)}`);
    if (await page.isVisible(byId('nextButton'))) throw new Error('Next shows before any pick');
    await shoot(`${idiom}-01-selector.png`);
  });

  await steps.run(`${idiom}: two picked cards lead to a map with two markers`, async () => {
    await page.click(card('NORTH-7'));
    await page.click(card('WEST-3'));
    await page.waitForSelector(byId('nextButton'), { state: 'visible' });
    await page.waitForFunction(() => [...document.querySelectorAll('[data-class="AssessmentLocationSelectorCell"]')]
      .filter((cell) => getComputedStyle(cell).backgroundColor === 'rgb(255, 255, 0)').length === 2);
    await shoot(`${idiom}-02-picked.png`);
    await page.click(byId('nextButton'));
    await page.waitForSelector(byId('trialMap'));
    await page.waitForFunction(() => document.querySelectorAll('[data-kind="mapMarker"]').length === 2);
    await page.waitForSelector(byId('myLocationDot'), { state: 'visible' });
    await page.waitForSelector('.map-grid line', { state: 'attached' });
    // The grid's degrees are written as the device's region writes numbers.
    const degrees = await page.$$eval('.map-grid text', (labels) => labels.map((label) => label.textContent));
    const number = inDeviceLanguage(idiom, /^\d+\.\d+°$/, /^\d+,\d+°$/);
    if (degrees.length === 0 || !degrees.every((text) => number.test(text))) {
      throw new Error(`the grid reads ${JSON.stringify(degrees)}`);
    }
    await shoot(`${idiom}-03-map.png`);
  });

  await steps.run(`${idiom}: a tapped marker shows the route, its distance and its duration`, async () => {
    await page.click(byId('marker NORTH-71'));
    await page.waitForFunction(() => /^Duration: \d+ d, \d+ h, \d+ mins, \d+ secs by car$/
      .test(document.querySelector('[data-accessibility-id="durationLabel"]')?.textContent.trim() ?? ''));
    const distance = (await page.textContent(byId('distanceLabel'))).trim();
    if (!/^Total Distance: \d+\.\d+ Km$/.test(distance)) throw new Error(`the distance reads "${distance}"`);
    await page.waitForSelector('.map-lines polyline', { state: 'attached' });
    await page.waitForSelector('.map-bubble:has-text("NORTH-71")');
    await shoot(`${idiom}-04-route.png`);
  });

  await steps.run(`${idiom}: Share copies each trial's name above its map link`, async () => {
    await page.click(byId('shareButton'));
    await page.waitForSelector(byId('shareSheet'));
    await shoot(`${idiom}-05-share.png`);
    await page.click(byId('shareSheet.copy'));
    await page.waitForFunction(() => (document.body.dataset.clipboard ?? '').includes('/maps?q=48.131,11.542'));
    const lines = (await page.evaluate(() => document.body.dataset.clipboard)).trim().split('\n');
    if (lines.length !== 4 || !lines[0].includes('NORTH-7') || !lines[1].endsWith('/maps?q=48.1372,11.5756') ||
        !lines[2].includes('WEST-3')) {
      throw new Error(`the copied text is ${JSON.stringify(lines)}`);
    }
    await page.waitForSelector(byId('shareSheet'), { state: 'detached' });
  });

  await steps.run(`${idiom}: Save to Files says that it saved the locations, until the next screen shows`, async () => {
    const saved = inDeviceLanguage(idiom, 'Saved to Files', 'In Dateien gesichert');
    const underTheDevice = () => page.$$eval('#stage > p', (lines) => lines.map((line) => line.textContent).join('\n'));
    await page.click(byId('shareButton'));
    await page.waitForSelector(byId('shareSheet'));
    await page.click(byId('shareSheet.save'));
    await page.waitForSelector(byId('shareSheet'), { state: 'detached' });
    await page.waitForFunction((text) => /“.+\.txt”|„.+\.txt“/.test(
      [...document.querySelectorAll('#stage p')].find((line) => line.textContent.startsWith(text))?.textContent ?? ''), saved);
    await shoot(`${idiom}-06-saved.png`);
    // The share sheet again: the line of the moment has gone, the device and its size still show.
    await page.click(byId('shareButton'));
    await page.waitForSelector(byId('shareSheet'));
    const lines = await underTheDevice();
    const device = inDeviceLanguage(idiom, /(Phone|Tablet) · \d+ × \d+ points/, /(Telefon|Tablet) · \d+ × \d+ Punkte/);
    if (lines.includes(saved) || !device.test(lines)) throw new Error(`under the device on the next screen: "${lines}"`);
    await shoot(`${idiom}-06b-next-screen.png`);
    await page.click(byId('shareSheet.cancel'));
    await page.waitForSelector(byId('shareSheet'), { state: 'detached' });
  });

  await steps.run(`${idiom}: location withdrawn in the settings, the open map keeps its trials but not the dot or the route`, async () => {
    await answerLocationInSettings(app, 'denied');
    await page.waitForSelector(byId('trialMap'));
    await page.waitForFunction(() => document.querySelectorAll('[data-kind="mapMarker"]').length === 2);
    await page.waitForSelector(byId('myLocationDot'), { state: 'hidden' });
    // The route ran from the device's position: it goes with its distance and duration.
    await page.waitForSelector('.map-lines polyline', { state: 'detached' });
    await page.waitForFunction(() => ['durationLabel', 'distanceLabel'].every((identifier) =>
      (document.querySelector(`[data-accessibility-id="${identifier}"]`)?.textContent.trim() ?? '') === ''));
    await shoot(`${idiom}-07-withdrawn.png`);
  });

  await steps.run(`${idiom}: a map opened without access shows the trials once the settings allow it`, async () => {
    // The map's own Back: the selector under it has one too.
    await page.locator('[data-storyboard-id="root"]', { has: page.locator(byId('trialMap')) })
      .locator(byId('backButton')).click();
    await page.waitForSelector(byId('trialMap'), { state: 'detached' });
    await page.waitForSelector(byId('nextButton'), { state: 'visible' });
    await page.click(byId('nextButton'));
    await page.waitForSelector(byId('trialMap'));
    await page.waitForSelector('[data-kind="progressOverlay"]', { state: 'detached' });
    if (await page.locator('[data-kind="mapMarker"]').count() !== 0) throw new Error('trials shown without access');
    await page.waitForSelector('.map-grid text.longitude', { state: 'attached' });
    expectDegreesOfOneWorld(await gridDegrees(), 'the map without a position');
    await shoot(`${idiom}-08-refused.png`);
    // Dragged east beyond the date line, the map goes on into the far east, as the grid says.
    const map = await page.locator(byId('trialMap')).boundingBox();
    const start = { x: map.x + map.width * 0.3, y: map.y + map.height / 2 };
    await page.mouse.move(start.x, start.y);
    await page.mouse.down();
    await page.mouse.move(start.x + map.width * 0.2, start.y, { steps: 5 });
    await page.mouse.move(start.x + map.width * 0.45, start.y, { steps: 5 });
    await page.mouse.up();
    await page.waitForFunction(() => {
      const longitudes = [...document.querySelectorAll('.map-grid text.longitude')];
      return longitudes.some((label, i) => i > 0 && label.textContent.startsWith('-') &&
                                           !longitudes[i - 1].textContent.startsWith('-'));
    }, null, { timeout: 10_000 });
    expectDegreesOfOneWorld(await gridDegrees(), 'the map across the date line');
    await shoot(`${idiom}-08b-date-line.png`);
    await answerLocationInSettings(app, 'whenInUse');
    await page.waitForSelector(byId('trialMap'));
    await page.waitForFunction(() => document.querySelectorAll('[data-kind="mapMarker"]').length === 2);
    await page.waitForSelector(byId('myLocationDot'), { state: 'visible' });
    await shoot(`${idiom}-09-allowed.png`);
  });

  await steps.run(`${idiom}: zoomed in on the date line, the grid names it 180°, as the meridians east and west of it`, async () => {
    // Its meridians come from adding steps of 0.05°, which reach the date line a hair beyond 180.
    // Moved from another device showing the application: no drag of a walk reaches it quickly.
    await inputFromAnotherDevice(page, app.address, 'trialMap',
                                 { type: 'mapCamera', latitude: -17.8, longitude: 179.95, zoom: 12 });
    await page.waitForFunction(() => [...document.querySelectorAll('.map-grid text.longitude')]
      .some((label) => /^179[.,]95°$/.test(label.textContent)));
    const degrees = await gridDegrees();
    expectDegreesOfOneWorld(degrees, 'the map on the date line');
    if (!degrees.longitudes.includes(180) || degrees.longitudes.includes(-180)) {
      throw new Error(`the date line is not written 180°: ${JSON.stringify(degrees.longitudes)}`);
    }
    await shoot(`${idiom}-10-date-line-zoomed-in.png`);
    await gridLabelsWhole();
  });

  await steps.run(`${idiom}: a parallel dragged up to the map's top edge keeps its degrees whole`, async () => {
    const map = await page.evaluate((selector) => {
      const { left, top, width, height } = document.querySelector(selector).getBoundingClientRect();
      return { left, top, width, height };
    }, byId('trialMap'));
    const parallels = () => page.evaluate((selector) => [...document.querySelectorAll(`${selector} .map-grid line`)]
      .filter((line) => line.getAttribute('y1') === line.getAttribute('y2'))
      .map((line) => line.getBoundingClientRect().top), byId('trialMap'));
    const below = (await parallels()).filter((y) => y > map.top + 40 && y < map.top + map.height - 40)
      .sort((a, b) => a - b)[0];
    if (below === undefined) throw new Error('no parallel stands on the map');
    // Up until the parallel stands 4 px under the top edge, where a label above it has no room.
    const by = below - (map.top + 4);
    const start = { x: map.left + map.width / 2, y: below + 15 };
    await page.mouse.move(start.x, start.y);
    await page.mouse.down();
    await page.mouse.move(start.x, start.y - by / 2, { steps: 5 });
    await page.mouse.move(start.x, start.y - by, { steps: 5 });
    await page.mouse.up();
    await page.waitForFunction(([selector, top]) => [...document.querySelectorAll(`${selector} .map-grid line`)]
      .some((line) => line.getAttribute('y1') === line.getAttribute('y2') &&
                      Math.abs(line.getBoundingClientRect().top - top) < 1.5), [byId('trialMap'), map.top + 4]);
    await shoot(`${idiom}-11-parallel-at-the-top.png`);
    await gridLabelsWhole();
  });

  page.off('dialog', onDialog);
  await stopHost(hosts.pop());
}

// Every degree the grid writes stands whole on the map, none cut by one of its edges.
async function gridLabelsWhole() {
  const cut = await page.evaluate((selector) => {
    const map = document.querySelector(selector).getBoundingClientRect();
    const where = (box) => `${box.left.toFixed(1)}–${box.right.toFixed(1)} × ${box.top.toFixed(1)}–${box.bottom.toFixed(1)}`;
    return [...document.querySelectorAll(`${selector} .map-grid text`)]
      .map((label) => ({ text: label.textContent, box: label.getBoundingClientRect() }))
      .filter(({ box }) => box.top < map.top - 0.5 || box.bottom > map.bottom + 0.5 || box.left < map.left - 0.5 ||
                           box.right > map.right + 0.5)
      .map(({ text, box }) => `${text} at ${where(box)} (the map ${where(map)})`);
  }, byId('trialMap'));
  if (cut.length > 0) throw new Error(`degrees cut by the map's edge: ${cut.join(', ')}`);
}

// The degrees the map's grid writes, as numbers: its longitudes from west to east and its latitudes.
function gridDegrees() {
  return page.$$eval('.map-grid text', (labels) => {
    const degrees = (along) => labels.filter((label) => label.classList.contains(along))
      .sort((a, b) => Number(a.getAttribute('x')) - Number(b.getAttribute('x')))
      .map((label) => Number(label.textContent.replace(',', '.').replace('°', '')));
    return { longitudes: degrees('longitude'), latitudes: degrees('latitude') };
  });
}

// Every label a degree that exists, each meridian written once: the grid shows one world.
function expectDegreesOfOneWorld({ longitudes, latitudes }, what) {
  const valid = longitudes.length > 0 && longitudes.every((value) => Math.abs(value) <= 180) &&
                latitudes.every((value) => Math.abs(value) <= 90) && !latitudes.some((value) => Object.is(value, -0));
  if (!valid || new Set(longitudes).size !== longitudes.length) {
    throw new Error(`${what}: the grid reads ${JSON.stringify({ longitudes, latitudes })}`);
  }
}

// The person goes to the settings page by its address, gives `answer` for the location and comes back.
async function answerLocationInSettings(app, answer) {
  await page.goto(new URL('/settings', app.address).href);
  await page.waitForSelector('body[data-ready="true"]');
  // The settings are in front in place of the application, as when an alert's Settings leads there.
  const shown = await (await hostFetch(app, '/api/screen')).json();
  if (shown.screen.browser.active !== false) throw new Error('the application stays in front of its settings');
  const choice = `[data-access="location"] [data-answer="${answer}"]`;
  await page.click(choice);
  await page.waitForSelector(`${choice}[aria-checked="true"]`);
  await page.click('#back');
  await page.waitForURL((url) => url.pathname === '/');
}

await walkOnPhoneAndTablet(walk, {
  opened: async () => {
    directions = await startDirections(options.directions);
  },
  // The tablet's position is the browser's: the page asks for it once the application may use it.
  beforeTablet: async () => {
    await context.grantPermissions(['geolocation']);
    await context.setGeolocation(DEVICE_POSITION);
  },
  hosts,
  cleanUp: () => directions?.child.kill('SIGTERM'),
});
