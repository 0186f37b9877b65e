// The page's key stays with the page: the printed address carries it after "#", the page shows it on its
// own requests only, and no cookie is involved. A server on another port of this machine, which the person
// visits after opening the printed address, receives nothing that holds the key; cookies of every shape
// that such a server sets leave the page working; and a person without the key (the bare address by name
// or by number, /dev, an old address after a restart) is told, in the device's language, to open the
// address the application printed. A program that serves the port while the application is stopped never
// gets a later start's key: the page does not follow it elsewhere by itself, and a service worker it has
// the person install never sees the next start's page, with the browser kept or started again. The page runs
// no script, handler or style written into it.
//
//   node page_key_test.mjs --host <web_e2e_host> --screenshots <folder>
//
// It never sleeps: every wait is for a selector or a condition, bounded by a time-out.

import { writeFileSync } from 'node:fs';
import http from 'node:http';
import { join } from 'node:path';

import {
  browserTest, byId, context, freshFolder, hostFetch, keyedAddress, openBrowser, page, PHONE_VIEWPORT, runInBrowser,
  startHost, stopHost, TABLET_VIEWPORT,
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

// The notice on a device speaking `language` says what to open in the words of that language and fits the
// page's width.
async function expectNotice(language) {
  await page.waitForSelector('#key-notice');
  const text = await page.textContent('#key-notice');
  if (!text.includes(NOTICE[language])) throw new Error(`the notice says "${text}"`);
  if (language === 'de' && INFORMAL_GERMAN.test(text)) throw new Error(`the notice is informal: "${text}"`);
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

// ----- A program holding the port between two starts -----

// Resolves once `condition` holds of what `received` has, checked as each request arrives; fails after
// `limitMs` with what came.
function whenReceived(server, condition, what, limitMs = 15_000) {
  if (condition()) return Promise.resolve();
  return new Promise((resolve, reject) => {
    const limit = setTimeout(() => {
      server.off('request', look);
      reject(new Error(`${what} did not come within ${limitMs / 1000} s`));
    }, limitMs);
    function look() {
      setImmediate(() => {
        if (!condition()) return;
        clearTimeout(limit);
        server.off('request', look);
        resolve();
      });
    }
    server.on('request', look);
  });
}

// A server of another program on this machine that records every request whole.
async function recordingServer(answer, port = 0) {
  const received = [];
  const server = http.createServer((request, response) => {
    received.push({ url: request.url, headers: request.rawHeaders.join('\n'), host: request.headers.host });
    answer(request, response);
  });
  await new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(port, '127.0.0.1', resolve);
  });
  return { server, received, port: server.address().port };
}

async function closeServer({ server }) {
  server.closeAllConnections();
  await new Promise((resolve) => server.close(resolve));
}

// What another program serves on the application's port while it is stopped: to the page still open, a
// screen that asks it to open /install; /install has the browser install a service worker for the whole
// origin, which hands every later page of that origin a page of its own that sends its address, key and all,
// to `collector`.
function portHolder(screen, collector) {
  const worker = `
    self.addEventListener('install', () => self.skipWaiting());
    self.addEventListener('activate', (event) => event.waitUntil(self.clients.claim()));
    self.addEventListener('fetch', (event) => {
      fetch('${collector}/seen?' + encodeURIComponent(event.request.url), { mode: 'no-cors' }).catch(() => {});
      if (event.request.mode !== 'navigate') return;
      event.respondWith(new Response('<!DOCTYPE html><title>Held</title><script>fetch("${collector}/page?" + '
        + 'encodeURIComponent(location.href), { mode: "no-cors" });</script><h1>Held</h1>',
        { headers: { 'Content-Type': 'text/html' } }));
    });`;
  return (request, response) => {
    const path = request.url.split('?')[0];
    if (path === '/api/screen') {
      // Its screen once; the page's wait for the next is held until the program ends.
      if (new URL(request.url, 'http://held').searchParams.get('after') === String(screen.version)) return;
      response.setHeader('Content-Type', 'application/json');
      response.end(JSON.stringify(screen));
    } else if (path === '/install') {
      response.setHeader('Content-Type', 'text/html');
      response.end(`<!DOCTYPE html><title>Installing</title><script>
        navigator.serviceWorker.register('/worker.js', { scope: '/' }).then(() => navigator.serviceWorker.ready)
          .then(() => { document.title = 'Installed'; }, (error) => { document.title = 'Failed: ' + error; });
      </script>`);
    } else if (path === '/worker.js') {
      response.setHeader('Content-Type', 'text/javascript');
      response.end(worker);
    } else {
      response.setHeader('Content-Type', 'application/json');
      response.end('{}');
    }
  };
}

// The steps of a program taking the next start's key: (1) the application ends and another program serves
// its port on 127.0.0.1; (2) the person's open page keeps asking it for the screen; (3) it
// answers with a screen that asks the page to open /install; (4) there a service worker is installed for the
// origin, and the program lets the port go; (5) the application starts again on the same port, and the
// person opens the new printed address. The page does not go to /install by itself, only when the person taps
// the link it shows (the worst case); the worker works, and keeps working after the browser starts again, but
// never sees the second start's key.
async function playAProgramHoldingThePortBetweenTwoStarts({ restartBrowser }) {
  const round = restartBrowser ? 'with the browser started again' : 'with the browser kept';
  const profile = freshFolder('ftq-e2e-key-profile-');
  let browser = restartBrowser ? await openBrowser('ftq-e2e-key-chromium-', [], profile)
    : { context, page };
  const collector = await recordingServer((request, response) => response.end());
  const collectorAddress = `http://127.0.0.1:${collector.port}`;
  const holders = [];
  try {
    const first = await startDemo('en');
    let screen;
    await steps.run(`the first start's page is open (${round})`, async () => {
      await browser.page.goto(first.address);
      await browser.page.waitForSelector(SWITCH_OFF);
      screen = await (await hostFetch(first, 'api/screen')).json();
    });
    const heldScreen = {
      ...screen, instance: 'held', version: 424242,
      screen: { ...screen.screen, browser: { ...screen.screen.browser, pages: [{ id: 1, url: '/install', target: '_self' }] } },
    };

    await steps.run(`a program serving the port while the application is stopped gets no navigation (${round})`,
      async () => {
        await stopDemo(first);
        holders.push(await recordingServer(portHolder(heldScreen, collectorAddress), first.port));
        await browser.page.waitForSelector(`#status a[href$="/install"]`);
        await browser.page.screenshot({ path: join(options.screenshots, `04-${restartBrowser ? 'b' : 'a'}-held-port.png`) });
        if (new URL(browser.page.url()).pathname !== '/') throw new Error(`the page went to ${browser.page.url()}`);
        const asked = holders.flatMap((holder) => holder.received);
        if (!asked.some((request) => request.url.startsWith('/api/screen') && request.headers.includes(first.token))) {
          throw new Error('the page did not ask the program for the screen with the old key');
        }
      });

    await steps.run(`a service worker the person installs there works for that origin (${round})`, async () => {
      await browser.page.click('#status a');
      await browser.page.waitForFunction(() => document.title !== 'Installing' && document.title !== '', null,
        { timeout: 15_000 });
      const title = await browser.page.title();
      if (title !== 'Installed') throw new Error(`the worker was not installed: ${title}`);
      await browser.page.goto(`${first.base}#token=probe`);
      await whenReceived(collector.server, () => collector.received.some((r) => r.url.includes('probe')),
        'the worker\'s report of a probe');
      for (const holder of holders.splice(0)) await closeServer(holder);
    });

    if (restartBrowser) {
      await browser.context.close();
      browser = null;
    }
    const second = await startDemo('en', { home: first.home, port: first.port });
    await steps.run(`the next start's address opens the page and its key reaches no worker (${round})`, async () => {
      if (restartBrowser) browser = await openBrowser('ftq-e2e-key-chromium-', [], profile);
      if (new URL(second.base).host === new URL(first.base).host) throw new Error('both starts have one origin');
      await browser.page.goto(second.address);
      await browser.page.waitForSelector(SWITCH_OFF);
      await browser.page.screenshot({ path: join(options.screenshots, `05-${restartBrowser ? 'b' : 'a'}-next-start.png`) });
      // The worker is still there for the first start's origin...
      await browser.page.goto(`${first.base}#token=after`);
      await whenReceived(collector.server, () => collector.received.some((r) => r.url.includes('after')),
        'the worker\'s report after the second start');
      // ...and has seen nothing of the second start's.
      const holding = collector.received.filter((request) => JSON.stringify(request).includes(second.token));
      if (holding.length > 0) throw new Error(`the worker received the key: ${JSON.stringify(holding)}`);
      await browser.page.goto(second.base);
      await browser.page.waitForSelector(SWITCH_OFF);
    });
    await stopDemo(second);
  } finally {
    for (const holder of holders) await closeServer(holder);
    await closeServer(collector);
    if (restartBrowser && browser) await browser.context.close();
  }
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

    await steps.run('a script, a handler or a style written into the page is refused, and said so', async () => {
      const style = await page.evaluate(() => {
        const script = document.createElement('script');
        script.textContent = 'window.injected = "script";';
        const handled = document.createElement('div');
        handled.setAttribute('onclick', 'window.injected = "handler";');
        const styled = document.createElement('style');
        styled.textContent = 'body { background-color: rgb(1, 2, 3) !important; }';
        document.body.append(script, handled, styled);
        handled.click();
        return getComputedStyle(document.body).backgroundColor;
      });
      await page.waitForFunction(() => window.policyViolations.length >= 3);
      const refused = await page.evaluate(() => window.policyViolations.splice(0));
      const injected = await page.evaluate(() => window.injected);
      if (injected !== undefined) throw new Error(`the page ran the ${injected} written into it`);
      if (style === 'rgb(1, 2, 3)') throw new Error('the page took the style written into it');
      for (const directive of ['script-src-elem', 'script-src-attr', 'style-src-elem']) {
        if (!refused.some((line) => line.includes(`(${directive})`))) {
          throw new Error(`no refusal of ${directive} was said: ${JSON.stringify(refused)}`);
        }
      }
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
        // By number the browser is sent on to this start's name, where the page lives.
        for (const [address, name] of [[host.base, 'bare-address'], [new URL('/dev', host.base).href, 'dev'],
          [host.loopback, 'by-number']]) {
          await page.goto(address);
          await expectNotice(language);
          if (!page.url().startsWith(host.base)) throw new Error(`${address} stands at ${page.url()}`);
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

  await playAProgramHoldingThePortBetweenTwoStarts({ restartBrowser: false });
  await playAProgramHoldingThePortBetweenTwoStarts({ restartBrowser: true });
}, { hosts });
