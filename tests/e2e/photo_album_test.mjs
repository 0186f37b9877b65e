// The photo album in a real browser, on a phone and on a tablet: from home to the album's grid of
// generated photos, a tapped photo full screen and a swipe to the next, back to the grid; one photo
// deleted through the system's question and two photos mailed as JPEG attachments into the outbox. A
// screenshot of each screen.
//
//   node photo_album_test.mjs --app <ftq> --screenshots <folder>
//
// It never sleeps: every wait is for a selector or a condition, bounded by a time-out.

import { writeFileSync } from 'node:fs';
import { join } from 'node:path';

import { browserTest, byId, deviceOf, freshFolder, idiomOf, inDeviceLanguage, page, startHost, stopHost,
  walkOnPhoneAndTablet } from './harness.mjs';
import { textIs } from './plot_table_page.mjs';

const { options, steps, shoot } = browserTest({ app: 'ftq' });

const PHOTOS = 6;
const cells = '[data-class="CustomAlbumCollectionViewCell"]';
const cellNumbered = (n) => `${cells}:has(${byId("photoNumber")}:has-text("${n}"))`;
const countIs = (selector, count) =>
  page.waitForFunction(([s, c]) => document.querySelectorAll(s).length === c, [selector, count]);

const hosts = [];

// The source of the full-size photo on the page shown.
const shownPhoto = () => page.getAttribute(`${byId('fullPhoto')} img`, 'src');

// A finger stroke from the middle of the element, `dx` points sideways.
async function stroke(selector, dx) {
  const box = await page.locator(selector).boundingBox();
  const x = box.x + box.width / 2;
  const y = box.y + box.height / 2;
  await page.mouse.move(x, y);
  await page.mouse.down();
  await page.mouse.move(x + dx / 2, y, { steps: 4 });
  await page.mouse.move(x + dx, y, { steps: 4 });
  await page.mouse.up();
}

async function walk(idiom) {
  const home = freshFolder(`ftq-album-${idiom}-`);
  writeFileSync(join(home, 'device.json'), JSON.stringify({
    ...deviceOf(idiom), photoLibraryAccess: 'authorized',
    mailAccount: { address: 'field.tester@example.org', name: 'Field Tester' },
  }));
  const storyboard = idiomOf(idiom) === 'pad' ? 'iPad' : 'Main';
  const app = await startHost(options.app, ['--scene', `${storyboard}:HomeVC`, '--seed-photos', `FTQ:${PHOTOS}`],
                              { home });
  hosts.push(app);

  await steps.run(`${idiom}: the album tile shows the album's photos, numbered`, async () => {
    await page.goto(app.address);
    // A fresh device gives its one-time advice on the home screen first.
    const advice = `[data-kind="button"]:has-text("${inDeviceLanguage(idiom, 'Continue', 'Weiter')}")`;
    await page.waitForSelector(advice, { state: 'visible' });
    await page.click(advice);
    await page.waitForSelector(advice, { state: 'detached' });
    await page.click(byId('photoAlbum'));
    await countIs(cells, PHOTOS);
    await page.waitForSelector(cellNumbered(PHOTOS));
    await page.waitForSelector(`${cellNumbered(1)} ${byId('photoThumbnail')} img`);
    await shoot(`${idiom}-01-grid.png`);
  });

  await steps.run(`${idiom}: a tapped photo opens full screen and a swipe shows the next`, async () => {
    await page.click(cellNumbered(2));
    await page.waitForSelector(`${byId('fullPhoto')} img`);
    const first = await shownPhoto();
    await shoot(`${idiom}-02-pager.png`);
    await stroke(byId('fullPhoto'), -220);
    await page.waitForFunction(([s, before]) => {
      const src = document.querySelector(s)?.getAttribute('src');
      return src && src !== before;
    }, [`${byId('fullPhoto')} img`, first]);
    await shoot(`${idiom}-03-next.png`);
    // The pager's back button lies above the album's.
    await page.click(`${byId('backButton')} >> nth=-1`);
    await page.waitForSelector(byId('fullPhoto'), { state: 'detached' });
    await countIs(cells, PHOTOS);
  });

  await steps.run(`${idiom}: a marked photo is deleted once the system's question is answered`, async () => {
    await page.click(byId('selectButton'));
    await page.click(cellNumbered(3));
    await page.waitForFunction((s) => [...document.querySelectorAll(s)]
      .some((mark) => mark.querySelector('img')?.getAttribute('src')?.includes('selected3')), `${cells} ${byId('photoMark')}`);
    await shoot(`${idiom}-04-marked.png`);
    await page.click(byId('deleteButton'));
    await page.waitForSelector(byId('systemPrompt'));
    const question = inDeviceLanguage(idiom, 'to delete this photo?', 'dieses Foto zu löschen?');
    await page.waitForSelector(`${byId('systemPrompt')} :text("${question}")`);
    await shoot(`${idiom}-05-question.png`);
    await page.click(byId('systemPrompt.allow'));
    await countIs(cells, PHOTOS - 1);
    await page.waitForSelector(byId('systemPrompt'), { state: 'detached' });
    await shoot(`${idiom}-06-deleted.png`);
  });

  await steps.run(`${idiom}: two marked photos go out as Image1.jpg and Image2.jpg`, async () => {
    await page.click(cellNumbered(1));
    await page.click(cellNumbered(4));
    await page.click(byId('emailButton'));
    await page.waitForSelector(byId('mail.composer'), { state: 'visible' });
    for (const [i, name] of ['Image1.jpg', 'Image2.jpg'].entries()) {
      const text = await page.textContent(byId(`mail.attachment.${i}`));
      if (!text.includes(name)) throw new Error(`attachment ${i} reads "${text}"`);
    }
    await page.click(byId('mail.to'));
    await page.waitForFunction(
      (selector) => document.body.dataset.firstResponder === document.querySelector(selector)?.dataset.id,
      byId('mail.to'));
    await page.keyboard.type('office@example.org');
    await textIs(page, byId('mail.to'), 'office@example.org');
    await shoot(`${idiom}-07-composer.png`);
    await page.click(byId('mail.send'));
    await page.waitForSelector(byId('mail.composer'), { state: 'detached' });
    await page.waitForSelector('#outbox a', { state: 'visible' });
    await countIs(cells, PHOTOS - 1);
    await shoot(`${idiom}-08-sent.png`);
  });

  await stopHost(hosts.pop());
}

await walkOnPhoneAndTablet(walk, { hosts });
