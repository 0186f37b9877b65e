// The page's key stays with the page: the printed address carries it after "#", the page shows it on its
// own requests only, and no cookie is involved. A server on another port of this machine, which the person
// visits after opening the printed address, receives nothing that holds the key; cookies of every shape
// that such a server sets leave the page working; and a person without the key (the bare address, /dev, an
// old address after a restart) is told, in the device's language, to open the address the application
// printed.
//
//   node page_key_test.mjs --host <web_e2e_host> --screenshots <folder>
//
// It never sleeps: every wait is for a selector or a condition, bounded by a time-out.

import { writeFileSync } from 'node:fs';
import http from 'node:http';
import { join } from 'node:path';

import {
  browserTest, byId, freshFolder, keyedAddress, page, PHONE_VIEWPORT, runInBrowser, startHost, stopHost, TABLET_VIEWPORT,
} from './harness.mjs';

const { options, steps } = browserTest({ host: 'web_e2e_host' });

const SWITCH_ON = `${byId('damage')}[aria-checked="true"]`;
const SWITCH_OFF = `${byId('damage')}[aria-checked="false"]`;
const NOTICE = {
  en: 'Open the address the application printed',
  de: 'Öffnen Sie die Adresse, die die App ausgegeben hat',
};
// The application addresses the person formally in German ("Sie"); so does the page that speaks for it.
const INFORMAL_GERMAN = /(?<!\p{L})(du|dich|dir|dein\p{L}*|öffne|gib)(?!\p{L})/iu;

// The notice on a device speaking `language` says what to open in the words of that language, names the
// host's address (`base`, when given) and fits the page's width.
async function expectNotice(language, base) {
  await page.waitForSelector('#key-notice');
  const text = await page.textContent('#key-notice');
  if (!text.includes(NOTICE[language])) throw new Error(`the notice says "${text}"`);
  if (language === 'de' && INFORMAL_GERMAN.test(text)) throw new Error(`the notice is informal: "${text}"`);
  if (base && !text.includes(base)) throw new Error(`the notice does not name ${base}: "${text}"`);
  const overflow = await page.evaluate(() => document.documentElement.scrollWidth - window.innerWidth);
  if (overflow > 0) throw new Error(`the notice is ${overflow} px wider than the page`);
}

const hosts = [];
const shoot = (name) => page.screenshot({ path: join(options.screenshots, name) });

// The demo host on a `idiom` device speaking `language`, in a home of its own (or `home`, on `port`: started
// again).
async function startDemo(language, { home = freshFolder('ftq-e2e-key-home-'), port = 0, idiom = 'phone' } = {}) {
  writeFileSync(join(home, 'device.json'),
    JSON.stringify({ idiom, language, region: language === 'de' ? 'DE' : 'US' }));
  const host = await startHost(options.host, ['--scene', 'WebDemo:Demo'], { home, port });
  hosts.push(host);
  return host;
}

async function stopDemo(host) {
  hosts.splice(hosts.indexOf(host), 1);
  await stopHost(host);
}

// Another program's server on this machine: it records every request it receives, whole, and sets cookies
// of the shapes other programs use (and one named as the host's own once was) when asked for /set.
function startOtherServer(hostPort) {
  const received = [];
  const server = http.createServer((request, response) => {
    let body = '';
    request.on('data', (chunk) => (body += chunk));
    request.on('end', () => {
      received.push({ line: `${request.method} ${request.url}`, headers: request.rawHeaders.join('\n'), body });
      if (request.url.startsWith('/set')) {
        response.setHeader('Set-Cookie', [
          'messages="a b"; Path=/', 'prefs={"a":1}; Path=/', 'list=a,b; Path=/', 'tabbed=a\tb; Path=/',
          'path=C:\\temp; Path=/', 'bare; Path=/', `ftq-page-${hostPort}=junk; Path=/api`,
          `ftq-page-${hostPort}=junk; Path=/`,
        ]);
      }
      response.setHeader('Content-Type', 'text/html; charset=utf-8');
      response.end('<!DOCTYPE html><title>Another program</title><h1>Another program on this machine</h1>');
    });
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve({ server, received })));
}

await runInBrowser(async () => {
  const demo = await startDemo('en');
  const other = await startOtherServer(demo.port);
  const otherAddress = `http://127.0.0.1:${other.server.address().port}`;

  try {
    await steps.run('a server on another port sets cookies of every shape for this machine', async () => {
      await page.goto(`${otherAddress}/set`);
      const names = (await page.context().cookies('http://127.0.0.1/')).map((cookie) => cookie.name);
      if (names.length < 4) throw new Error(`the browser kept only the cookies ${JSON.stringify(names)}`);
    });

    await steps.run('the printed address opens the page among those cookies; the key leaves the address', async () => {
      // A neighbour of the key in the address stays there.
      await page.goto(`${demo.address}&tokens=2`);
      await page.waitForSelector(SWITCH_OFF);
      const shown = new URL(page.url());
      if (shown.hash !== '#tokens=2' || page.url().includes(demo.token)) {
        throw new Error(`the address shows ${page.url()}`);
      }
      await page.click(byId('damage'));
      await page.waitForSelector(SWITCH_ON);
      await shoot('01-the-page-among-foreign-cookies.png');
    });

    await steps.run('another port visited afterwards receives nothing that holds the key', async () => {
      // Followed from the page as a link, typed, and fetched by the page itself.
      await page.evaluate((address) => { window.location.href = address; }, `${otherAddress}/followed`);
      await page.waitForURL(`${otherAddress}/followed`);
      await page.goto(`${otherAddress}/typed`);
      const seen = await page.evaluate(() => JSON.stringify({ cookies: document.cookie, stored: { ...localStorage } }));
      if (seen.includes(demo.token)) throw new Error(`the other port's page can read the key: ${seen}`);
      const holding = other.received.filter((request) => JSON.stringify(request).includes(demo.token));
      if (holding.length > 0) throw new Error(`the other port received the key: ${JSON.stringify(holding)}`);
      if (!other.received.some((request) => request.line === 'GET /typed')) throw new Error('the visit did not arrive');
      const cookies = await page.context().cookies();
      if (JSON.stringify(cookies).includes(demo.token)) throw new Error('the browser keeps the key in a cookie');
    });

    await steps.run('the bare address brings the page back with its key, among the cookies', async () => {
      await page.goto(demo.base);
      await page.waitForSelector(SWITCH_ON);
      await page.click(byId('damage'));
      await page.waitForSelector(SWITCH_OFF);
    });
  } finally {
    other.server.close();
  }

  await stopDemo(demo);

  // A person without the key, on an English and on a German device: a host on a port of its own is an origin
  // whose storage holds no key.
  for (const language of ['en', 'de']) {
    await steps.run(`without the key the bare address and /dev say what to open (${language})`, async () => {
      for (const [idiom, viewport] of [['phone', PHONE_VIEWPORT], ['tablet', TABLET_VIEWPORT]]) {
        await page.setViewportSize(viewport);
        const host = await startDemo(language, { idiom });
        for (const [path, name] of [['/', 'bare-address'], ['/dev', 'dev']]) {
          await page.goto(new URL(path, host.base).href);
          await expectNotice(language, host.base);
          await shoot(`02-${language}-${idiom}-${name}.png`);
        }
        await stopDemo(host);
      }
      await page.setViewportSize(PHONE_VIEWPORT);
    });

    await steps.run(`an old printed address after a restart says what to open; the new one opens (${language})`,
      async () => {
        const first = await startDemo(language);
        await page.goto(first.address);
        await page.waitForSelector(language === 'en' ? SWITCH_OFF : '#device');
        await stopDemo(first);
        const again = await startDemo(language, { home: first.home, port: first.port });
        await page.goto('about:blank');
        await page.goto(keyedAddress(first, 'dev'));
        await page.waitForSelector('#key-notice');
        await page.goto(first.address);
        await expectNotice(language);
        await shoot(`03-${language}-old-address.png`);
        // The demo's own screen speaks English only: the new address is opened on the English device.
        if (language === 'en') {
          await page.goto(again.address);
          await page.waitForSelector(SWITCH_OFF);
          if (await page.$('#key-notice')) throw new Error('the notice stays under the new address');
        }
        await stopDemo(again);
      });
  }
}, { hosts });
