// Moving the trial-location map in a real browser (Debian's Chromium, headless, driven by playwright-core),
// on a phone and on a tablet: the map opens on the device at zoom 14, where a picked trial 20 km away is
// off the map; the map's − button and the wheel zoom out, a drag brings the trial into view, a double tap
// zooms in on it and a pinch out again, and the tapped marker shows its route from the local directions service. The markers
// and the my-location button stay where they belong on the way, over the tiles of a local tile server. A screenshot of
// each step.
//
//   node map_gestures_test.mjs --app <ftq> --seed <seed_trial_locations> --directions <local-directions>
//                              --screenshots <folder>
//
// It never sleeps: every wait is for a selector or a condition, bounded by a time-out.


import { browserTest, byId, context, deviceOf, page, seededTrialHome, startDirections, startTileServer,
  startTrialLocationApp, stopHost, TRIAL_DEVICE_POSITION, trialCard as card, walkOnPhoneAndTablet } from './harness.mjs';

const { options, steps, shoot } = browserTest({ app: 'ftq', seed: 'seed_trial_locations', directions: 'local_directions_server' });

const FAR = 'marker FAR-201';
const NEAR = 'marker NORTH-71';

let directions;
let tiles;
const hosts = [];

// Where a view is now, in page pixels; and the map's rectangle.
const rectOf = (identifier) => page.evaluate((selector) => {
  const element = document.querySelector(selector);
  if (!element) return null;
  const { left, top, width, height } = element.getBoundingClientRect();
  return { left, top, width, height, right: left + width, bottom: top + height };
}, byId(identifier));

// The tip of a marker (the middle of its bottom edge), as a point of the page.
async function tipOf(identifier) {
  const rect = await rectOf(identifier);
  return rect && { x: rect.left + rect.width / 2, y: rect.bottom };
}

async function onTheMap(identifier) {
  const [map, tip] = await Promise.all([rectOf('trialMap'), tipOf(identifier)]);
  return tip.x > map.left && tip.x < map.right && tip.y > map.top && tip.y < map.bottom;
}

// Waits until `condition` (run in node against the page) holds, for at most `limitMs`.
async function until(condition, what, limitMs = 10_000) {
  const deadline = Date.now() + limitMs;
  for (;;) {
    if (await condition()) return;
    if (Date.now() >= deadline) throw new Error(`waited in vain: ${what}`);
    await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(resolve)));
  }
}

// The page distance between the two markers' tips: it halves with each zoom level out.
async function markerDistance() {
  const [far, near] = await Promise.all([tipOf(FAR), tipOf(NEAR)]);
  return Math.hypot(far.x - near.x, far.y - near.y);
}

async function walk(idiom) {
  // The far trials too; the location already allowed.
  const home = seededTrialHome(options.seed, `ftq-map-gestures-${idiom}-`, ['--far'],
                               { ...deviceOf(idiom), locationAuthorization: 'whenInUse', location: TRIAL_DEVICE_POSITION });
  const app = await startTrialLocationApp(options.app, idiom, home, directions, tiles);
  hosts.push(app);

  let distance;
  await steps.run(`${idiom}: the map opens on the device, the trial 20 km away off it`, async () => {
    await page.goto(app.address);
    await page.click(byId('trialLocations'));
    await page.waitForSelector(card('FAR-20'));
    await page.click(card('FAR-20'));
    await page.click(card('NORTH-7'));
    await page.waitForSelector(byId('nextButton'), { state: 'visible' });
    await page.click(byId('nextButton'));
    await page.waitForSelector(byId('trialMap'));
    await page.waitForFunction(() => document.querySelectorAll('[data-kind="mapMarker"]').length === 2);
    await page.waitForSelector(byId('zoomOutButton'), { state: 'visible' });
    if (await onTheMap(FAR)) throw new Error('the far trial shows at the start camera');
    if (!(await onTheMap(NEAR))) throw new Error('the near trial is off the map at the start camera');
    distance = await markerDistance();
    // Under them the tiles of the tile server the application names, which the page's policy lets in.
    await page.waitForSelector('.leaflet-tile-loaded', { state: 'attached' });
    if (tiles.requests === 0) throw new Error('the tile server was not asked for a tile');
    await shoot(`${idiom}-01-start-camera.png`);
  });

  await steps.run(`${idiom}: the − button and the wheel zoom out about the device`, async () => {
    await page.click(byId('zoomOutButton'));
    await until(async () => Math.abs((await markerDistance()) - distance / 2) < 2, 'one level out');
    await page.click(byId('zoomOutButton'));
    await until(async () => Math.abs((await markerDistance()) - distance / 4) < 2, 'two levels out');
    const map = await rectOf('trialMap');
    await page.mouse.move(map.left + map.width / 2, map.top + map.height / 2);
    await page.mouse.wheel(0, 300);
    await until(async () => Math.abs((await markerDistance()) - distance / 8) < 2, 'three levels out');
    await shoot(`${idiom}-02-zoomed-out.png`);
  });

  await steps.run(`${idiom}: drags bring the far trial onto the map, the device's dot with it`, async () => {
    const map = await rectOf('trialMap');
    const buttonBefore = await rectOf('myLocationButton');
    // Down the map's left side until the far trial stands a third of the way down (a few drags at most).
    const wanted = map.top + map.height / 3;
    for (let drag = 0; drag < 4 && (await tipOf(FAR)).y < wanted - 2; ++drag) {
      const before = await tipOf(FAR);
      const dotBefore = await rectOf('myLocationDot');
      const start = { x: map.left + 40, y: map.top + 15 };
      const by = Math.min(map.height - 30, wanted - before.y);
      await page.mouse.move(start.x, start.y);
      await page.mouse.down();
      await page.mouse.move(start.x + 10, start.y + by / 2, { steps: 5 });
      await page.mouse.move(start.x + 20, start.y + by, { steps: 5 });
      await page.mouse.up();
      await until(async () => {
        const tip = await tipOf(FAR);
        return Math.abs(tip.y - (before.y + by)) < 2 && Math.abs(tip.x - (before.x + 20)) < 2;
      }, 'the far marker followed the drag');
      const dot = await rectOf('myLocationDot');
      if (dot && Math.abs(dot.top - dotBefore.top - by) > 2) throw new Error('the device\'s dot did not move with the map');
    }
    if (!(await onTheMap(FAR))) throw new Error('the far trial is still off the map');
    const button = await rectOf('myLocationButton');
    if (button.top !== buttonBefore.top || button.left !== buttonBefore.left) throw new Error('the my-location button moved');
    await shoot(`${idiom}-03-dragged.png`);
  });

  await steps.run(`${idiom}: a double tap beside the far trial zooms in there, keeping it in place`, async () => {
    const tip = await tipOf(FAR);
    const spot = { x: tip.x, y: tip.y + 24 };
    const distanceBefore = await markerDistance();
    // Both taps in one call: two separate clicks can land further apart than a double tap on a loaded machine.
    await page.mouse.dblclick(spot.x, spot.y);
    await until(async () => Math.abs((await markerDistance()) - distanceBefore * 2) < 3, 'one level in');
    const after = await tipOf(FAR);
    // The point tapped stays where it was: the marker 24 px above it is now 48 px above it.
    if (Math.abs(after.x - tip.x) > 2 || Math.abs(after.y - (spot.y - 48)) > 2) {
      throw new Error(`the far marker went from ${JSON.stringify(tip)} to ${JSON.stringify(after)}`);
    }
    await shoot(`${idiom}-04-zoomed-in.png`);
  });

  await steps.run(`${idiom}: two fingers pinching together zoom out about their middle`, async () => {
    const tip = await tipOf(FAR);
    const distanceBefore = await markerDistance();
    // Below the marker, 120 page pixels apart, coming to 60 apart: half the distance, one level out.
    const middle = { x: tip.x, y: tip.y + 60 };
    const fingers = (apart) => [{ x: middle.x - apart / 2, y: middle.y, id: 1 }, { x: middle.x + apart / 2, y: middle.y, id: 2 }];
    const touch = await context.newCDPSession(page);
    await touch.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: fingers(120) });
    for (const apart of [105, 90, 75, 60]) {
      await touch.send('Input.dispatchTouchEvent', { type: 'touchMove', touchPoints: fingers(apart) });
    }
    await touch.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] });
    await touch.detach();
    await until(async () => Math.abs((await markerDistance()) - distanceBefore / 2) < 3, 'one level out');
    const after = await tipOf(FAR);
    // The middle stays where it was: the marker 60 px above it is now 30 px above it.
    if (Math.abs(after.x - tip.x) > 2 || Math.abs(after.y - (middle.y - 30)) > 2) {
      throw new Error(`the far marker went from ${JSON.stringify(tip)} to ${JSON.stringify(after)}`);
    }
    await shoot(`${idiom}-05-pinched.png`);
  });

  await steps.run(`${idiom}: the tapped far trial shows its route`, async () => {
    await page.click(byId(FAR));
    await page.waitForFunction(() => /^Duration: /.test(
      document.querySelector('[data-accessibility-id="durationLabel"]')?.textContent.trim() ?? ''));
    await page.waitForSelector('.map-lines polyline', { state: 'attached' });
    await page.waitForSelector('.map-bubble:has-text("FAR-20")');
    await shoot(`${idiom}-06-route.png`);
  });

  await stopHost(hosts.pop());
}

await walkOnPhoneAndTablet(walk, {
  opened: async () => {
    directions = await startDirections(options.directions);
    tiles = await startTileServer();
  },
  hosts,
  cleanUp: () => {
    directions?.child.kill('SIGTERM');
    tiles?.close();
  },
});
