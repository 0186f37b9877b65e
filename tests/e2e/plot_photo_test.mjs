// A plot photo in a real browser (Debian's Chromium, headless, driven by playwright-core), on a phone and on
// a tablet: from value entry the camera asks for access, shows Chromium's fake camera (its generated test
// picture) live, takes the photo through the page, and returns to value entry; the first photo asks for
// access to the photo library. A picture the host refuses on the way is said under the screen until the next
// tap. The photo is then in the album "FTQ" of the container's photo library, shown by the album screen of
// the home screen and stamped with its caption, and the plot's photo number has risen in the store. A
// screenshot of each step.
//
//   node plot_photo_test.mjs --host <plot_table_host> --screenshots <folder>
//
// The test host (plot_table_host.cpp, started by the harness) stores an assessment (trial T1, order 1, DAA 14) of
// 3 treatments × 2 replications with one target; the device's camera is the browser's, and nothing has
// been asked yet.
//
// It never sleeps: every wait is for a selector or a condition, bounded by a time-out.

import { execFileSync } from 'node:child_process';
import { existsSync, readFileSync } from 'node:fs';
import { join } from 'node:path';

import { answerPrompt, browserTest, byId, context, deviceOf, FAKE_CAMERA, idiomOf, inDeviceLanguage,
  inputFromAnotherDevice, openValueEntryOfPlot101, page, startPlotTableHost, stopHost, turnPageDevice,
  waitForCameraPicture, waitForScreen, walkOnPhoneAndTablet } from './harness.mjs';

const { options, steps, shoot } = browserTest({ host: 'plot_table_host' });

// Where the caption line starts: this far above the photo's bottom edge.
const CAPTION_FROM_BOTTOM = 330;

const running = new Set();

// Checks `condition` on every turn of the event loop until it gives a value, for at most `limitMs`.
async function until(condition, limitMs) {
  const deadline = Date.now() + limitMs;
  for (;;) {
    const value = condition();
    if (value || Date.now() >= deadline) return value;
    await new Promise((resolve) => setImmediate(resolve));
  }
}

function storedPhotoNumber(home, plot) {
  const store = join(home, 'Documents', 'VRDCoreData.sqlite');
  return execFileSync('sqlite3', [store, `SELECT ZPHOTONUMBER FROM ZTREATMENT WHERE ZTREATMENTNUMBER = '${plot}'`],
    { encoding: 'utf8' }).trim();
}

// The photos of the album "FTQ" in the container's photo library, as its index names them.
function albumPhotos(home) {
  const library = join(home, 'Media', 'PhotoLibrary');
  const indexFile = join(library, 'index.json');
  if (!existsSync(indexFile)) return { albums: 0, photos: [] };
  const index = JSON.parse(readFileSync(indexFile, 'utf8'));
  const albums = index.albums.filter((album) => album.title === 'FTQ');
  const ids = albums.flatMap((album) => album.assets);
  const photos = index.assets.filter((asset) => ids.includes(asset.localIdentifier))
    .map((asset) => ({ ...asset, path: join(library, asset.original) }));
  return { albums: albums.length, photos };
}

// Shows the kept photo in the page and reads how much of the caption line's row is black band: the
// stamped photo carries its caption on a black band across part of its width, the camera's picture none.
async function showKeptPhoto(photo) {
  const data = readFileSync(photo.path).toString('base64');
  // On a blank page of its own: the application's page shows no picture written into it.
  await page.goto('about:blank');
  await page.setContent(`<body style="margin:0;background:#333"><img id="kept" style="max-width:100%"
    src="data:image/jpeg;base64,${data}"></body>`);
  await page.waitForFunction(() => document.getElementById('kept')?.complete);
  return page.evaluate((fromBottom) => {
    const image = document.getElementById('kept');
    const canvas = document.createElement('canvas');
    canvas.width = image.naturalWidth;
    canvas.height = image.naturalHeight;
    const context = canvas.getContext('2d');
    context.drawImage(image, 0, 0);
    const dark = (y) => {
      const row = context.getImageData(0, y, canvas.width, 1).data;
      let count = 0;
      for (let x = 0; x < canvas.width; x += 1) {
        if (row[4 * x] + row[4 * x + 1] + row[4 * x + 2] < 90) count += 1;
      }
      return count / canvas.width;
    };
    const bandRow = canvas.height - fromBottom + 3;
    return { width: canvas.width, height: canvas.height, band: dark(bandRow), above: dark(bandRow - 20) };
  }, CAPTION_FROM_BOTTOM);
}

async function walk(idiom) {
  const host = await startPlotTableHost(options.host, `ftq-plot-photo-${idiom}-`, { ...deviceOf(idiom), cameraSource: 'browser' });
  const { home } = host;
  running.add(host);

  let video;
  await steps.run(`${idiom}: value entry opens for plot 101`, async () => {
    await openValueEntryOfPlot101(page, host.address);
    await shoot(`${idiom}-01-value-entry.png`);
  });

  await steps.run(`${idiom}: the camera asks for access, then shows the browser's camera`, async () => {
    await page.click(byId('cameraButton'));
    await page.waitForSelector(byId('systemPrompt.allow'), { state: 'visible' });
    await shoot(`${idiom}-02-camera-access.png`);
    await answerPrompt(page, 'systemPrompt.allow');
    await page.waitForSelector('[data-kind="cameraPreview"]');
    await waitForCameraPicture(page);
    video = await page.evaluate(() => {
      const shown = document.querySelector('[data-kind="cameraPreview"] video');
      return { width: shown.videoWidth, height: shown.videoHeight };
    });
    await shoot(`${idiom}-03-camera.png`);
  });

  await steps.run(`${idiom}: a picture the host refuses: the page says why until its next tap`, async () => {
    // The camera's picture cut off on its way, as a damaged file comes.
    await page.route('**/api/camera/picture?*', (route) => {
      const request = route.request();
      if (request.url().endsWith('&cancel')) return route.continue();
      const picture = request.postDataBuffer();
      return route.continue({ postData: picture.subarray(0, picture.length >> 1) });
    });
    await page.click(byId('takePhoto'));
    const notTaken = inDeviceLanguage(idiom, 'The picture was not taken:', 'Das Foto wurde nicht übernommen:');
    await page.waitForFunction((text) => document.getElementById('status').textContent.includes(text), notTaken);
    await page.unroute('**/api/camera/picture?*');
    // Another device showing the application goes back to value entry: a screen this page did not ask for.
    await inputFromAnotherDevice(page, host.address, 'backButton', { type: 'tap' });
    await waitForScreen(page, byId('valueGrid'));
    await page.waitForSelector('[data-kind="cameraPreview"]', { state: 'detached' });
    const status = await page.textContent('#status');
    const damaged = inDeviceLanguage(idiom, 'the picture is damaged or cut off', 'das Bild ist beschädigt oder abgeschnitten');
    if (!status.includes(`${notTaken} ${damaged}`)) {
      throw new Error(`under the screen after the refusal: "${status}"`);
    }
    await shoot(`${idiom}-03b-picture-refused.png`);
    await page.click(byId('cameraButton'));
    await page.waitForSelector('[data-kind="cameraPreview"]');
    await waitForCameraPicture(page);
  });

  await steps.run(`${idiom}: the photo is taken and value entry is back; the library asks once`, async () => {
    await page.click(byId('takePhoto'));
    await page.waitForSelector(byId('systemPrompt.allow'), { state: 'visible' });
    await page.waitForSelector(byId('valueGrid'));
    await shoot(`${idiom}-04-photos-access.png`);
    await answerPrompt(page, 'systemPrompt.allow');
    await page.waitForSelector('[data-kind="cameraPreview"]', { state: 'detached' });
    const notTaken = inDeviceLanguage(idiom, 'The picture was not taken:', 'Das Foto wurde nicht übernommen:');
    if ((await page.textContent('#status')).includes(notTaken)) throw new Error('the refusal still shows after a tap');
    await shoot(`${idiom}-05-back-on-value-entry.png`);
  });

  let kept;
  await steps.run(`${idiom}: the plot's photo number has risen and the photo is in the album`, async () => {
    // The library keeps the photo on a queue of its own: look until it is there, for a bounded time.
    const album = await until(() => {
      const found = albumPhotos(home);
      return found.photos.length > 0 ? found : null;
    }, 15_000) ?? albumPhotos(home);
    if (album.albums !== 1 || album.photos.length !== 1) {
      throw new Error(`the library holds ${album.albums} albums "FTQ" with ${album.photos.length} photos`);
    }
    // Counted on the main queue once the library has kept the photo.
    const number = await until(() => (storedPhotoNumber(home, '101') === '2' ? '2' : null), 15_000) ??
      storedPhotoNumber(home, '101');
    if (number !== '2') throw new Error(`the plot's photo number is ${number}, not 2`);
    [kept] = album.photos;
  });

  // The device held in landscape the other way round: the camera turns it back on the phone, whose
  // screens turn with it, and the camera says so; the tablet stays upright and says nothing. (A screenshot
  // turns the page back: the picture is taken once the camera has spoken.)
  await steps.run(`${idiom}: the device turned the other way round, the camera turns it back`, async () => {
    const orientationLines = () => host.output().split('\n').filter((line) => line === 'landscape' || line === 'portrait');
    const turned = await turnPageDevice(context, page, 'landscapeSecondary', 270);
    await page.click(byId('cameraButton'));
    await page.waitForSelector('[data-kind="cameraPreview"]');
    const expected = idiomOf(idiom) === 'phone' ? ['landscape'] : [];
    if (JSON.stringify(orientationLines()) !== JSON.stringify(expected)) {
      throw new Error(`the application wrote ${JSON.stringify(orientationLines())} as the camera opened`);
    }
    await shoot(`${idiom}-05b-camera-turned-back.png`);
    await turned.detach();
    await page.click(byId('backButton'));
    await waitForScreen(page, byId('valueGrid'));
    await page.waitForSelector('[data-kind="cameraPreview"]', { state: 'detached' });
  });

  await steps.run(`${idiom}: the album opened from the home screen shows the photo`, async () => {
    await page.click(byId('backButton'));
    await waitForScreen(page, byId('plotGrid'));
    await page.click(byId('backButton'));
    await page.click(byId('photoAlbum'));
    await page.waitForSelector(byId('albumPhotos'));
    await page.waitForFunction((selector) => {
      const thumbnails = [...document.querySelectorAll(selector)];
      return thumbnails.length === 1 && thumbnails[0].complete && thumbnails[0].naturalWidth > 0;
    }, `${byId('albumPhotos')} ${byId('photoThumbnail')} img`);
    await shoot(`${idiom}-06-album.png`);
  });

  await steps.run(`${idiom}: the kept photo carries its caption on a black band`, async () => {
    const seen = await showKeptPhoto(kept);
    await shoot(`${idiom}-07-kept-photo.png`);
    // Upright as the person saw it in the browser, on either device.
    if (seen.width !== video.width || seen.height !== video.height) {
      throw new Error(`the photo is ${seen.width} × ${seen.height}, the camera's picture ${video.width} × ${video.height}`);
    }
    if (seen.band < 0.15) throw new Error(`only ${Math.round(seen.band * 100)} % of the caption row is band`);
    if (seen.above > seen.band / 2) throw new Error(`the row above the caption is as dark (${seen.above})`);
  });

  running.delete(host);
  await stopHost(host);
}

await walkOnPhoneAndTablet(walk, { extraFlags: FAKE_CAMERA, hosts: running });
