// The platform's devices in the page: the map view (tiles through Leaflet when the application names a
// tile server, else a plain ground with a coordinate grid and a scale), and what each screen's "browser"
// part asks of the browser: pages to open, the Apple ID question, a picture, the mail outbox, the device's
// position from the browser, the pasteboard and the device's orientation.
import { answerPictureRequest } from './camera.js';
import { hostRun, pageId, postJson, send } from './host.js';
import { keyedFetch } from './key.js';
import { offerLink, setFault, setStatus } from './status.js';
import { deviceLocale, pageWord } from './words.js';

const TILE_SIZE = 256;
// Where the scale stands (as screen.css places it): its distance from the map's left and bottom edges,
// and its height.
const SCALE_MARGIN = 10;
const SCALE_HEIGHT = 14;
const SCALE_FONT_SIZE = 10;
// Room between the scale's text and each end tick of its bar.
const SCALE_TEXT_CLEARANCE = 4;
// The size of the grid's degrees (as screen.css writes them).
const GRID_LABEL_SIZE = 10;

// Spherical Mercator, as the application's map lays its markers out.
export function mapProjection(view) {
  const [, , width, height] = view.frame;
  const world = TILE_SIZE * Math.pow(2, view['camera.zoom']);
  const toWorld = (lat, lng) => {
    const clamped = Math.max(-85.05112878, Math.min(85.05112878, lat));
    const sine = Math.sin((clamped * Math.PI) / 180);
    return [((lng + 180) / 360) * world, (0.5 - Math.log((1 + sine) / (1 - sine)) / (4 * Math.PI)) * world];
  };
  const centre = toWorld(view['camera.latitude'], view['camera.longitude']);
  const point = (lat, lng) => {
    const [x, y] = toWorld(lat, lng);
    return [x - centre[0] + width / 2, y - centre[1] + height / 2];
  };
  const coordinate = (x, y) => {
    const wx = x - width / 2 + centre[0];
    const wy = y - height / 2 + centre[1];
    const mercator = Math.PI * (1 - (2 * wy) / world);
    return [(Math.atan(Math.sinh(mercator)) * 180) / Math.PI, (wx / world) * 360 - 180];
  };
  return { point, coordinate, width, height };
}

const SVG = 'http://www.w3.org/2000/svg';
function svgElement(name, attributes) {
  const element = document.createElementNS(SVG, name);
  for (const [key, value] of Object.entries(attributes)) element.setAttribute(key, String(value));
  return element;
}

// A round step (1, 2 or 5 times a power of ten) near `wanted`.
function niceStep(wanted) {
  const power = Math.pow(10, Math.floor(Math.log10(wanted)));
  for (const factor of [1, 2, 5, 10]) if (factor * power >= wanted) return factor * power;
  return 10 * power;
}

// Degrees as the device's region writes numbers ("11,56°" in Germany); the equator and the prime meridian
// are 0°, not -0°.
function formatDegrees(value, step) {
  const decimals = Math.max(0, -Math.floor(Math.log10(step)));
  const number = new Intl.NumberFormat(deviceLocale(), { minimumFractionDigits: decimals,
                                                       maximumFractionDigits: decimals, useGrouping: false });
  return number.format(Number(value.toFixed(decimals)) + 0) + '°';
}

// The longitude of a meridian of the grid, which goes on beyond the date line as the world does: -190 is
// 170, and the date line itself is 180. The meridians come from adding steps, so the date line may arrive
// a hair beyond 180 (180.00000000000006), which wraps to a hair above -180: that is 180 too.
function wrappedLongitude(longitude) {
  const wrapped = ((((longitude + 180) % 360) + 360) % 360) - 180;
  return wrapped < -180 + 1e-9 ? 180 : wrapped;
}

function drawGrid(view, layer) {
  const projection = mapProjection(view);
  const { width, height } = projection;
  const [north, west] = projection.coordinate(0, 0);
  const [south, east] = projection.coordinate(width, height);
  const step = niceStep(Math.max((east - west) / 6, 1e-6));
  // The scale, in the bottom-left corner, where no grid label is written.
  const { length, text: scaleText } = mapScale(view.metresPerPoint);
  const scaleRight = SCALE_MARGIN + length + 4 + 4;
  const scaleTop = height - SCALE_MARGIN - SCALE_HEIGHT - 4;
  const svg = svgElement('svg', { class: 'map-grid', width, height });
  for (let lng = Math.ceil(west / step) * step; lng <= east; lng += step) {
    const [x] = projection.point(0, lng);
    svg.append(svgElement('line', { x1: x, y1: 0, x2: x, y2: height }));
    if (x + 3 < scaleRight) continue;
    // A label the map's right edge would cut is left out.
    const label = formatDegrees(wrappedLongitude(lng), step);
    if (x + 3 + scaleTextWidth(label) > width) continue;
    const text = svgElement('text', { class: 'longitude', x: x + 3, y: height - 6 });
    text.textContent = label;
    svg.append(text);
  }
  for (let lat = Math.ceil(south / step) * step; lat <= north; lat += step) {
    const [, y] = projection.point(lat, 0);
    svg.append(svgElement('line', { x1: 0, y1: y, x2: width, y2: y }));
    // Written above its parallel, or below it where the map's top edge would cut it.
    const baseline = y - 3 - GRID_LABEL_SIZE < 0 ? y + GRID_LABEL_SIZE + 2 : y - 3;
    if (baseline > scaleTop) continue;
    const text = svgElement('text', { class: 'latitude', x: 4, y: baseline });
    text.textContent = formatDegrees(lat, step);
    svg.append(text);
  }
  layer.append(svg);
  const scale = document.createElement('div');
  scale.className = 'map-scale';
  scale.style.width = length + 'px';
  scale.textContent = scaleText;
  layer.append(scale);
}

// The scale's distance: the longest round one (1, 2 or 5 times a power of ten) within 100 points, or a
// longer one where its written distance ("10.000 km") would not fit clear of the bar's end ticks.
function mapScale(metresPerPoint) {
  const distance = new Intl.NumberFormat(deviceLocale());
  const written = (metres) =>
    (metres >= 1000 ? distance.format(metres / 1000) + ' km' : distance.format(metres) + ' m');
  const wanted = metresPerPoint * 100;
  const power = Math.pow(10, Math.floor(Math.log10(wanted)));
  let metres = [5, 2, 1].map((factor) => factor * power).find((candidate) => candidate <= wanted) || power;
  while (metres / metresPerPoint < scaleTextWidth(written(metres)) + 2 * SCALE_TEXT_CLEARANCE) {
    const lead = Math.round(metres / Math.pow(10, Math.floor(Math.log10(metres))));
    metres *= lead === 2 ? 2.5 : 2;
  }
  return { metres, length: metres / metresPerPoint, text: written(metres) };
}

let scaleTextContext;
// The width of the scale's text (or a grid label's, of the same size), in its font (as screen.css sets it).
function scaleTextWidth(text) {
  scaleTextContext ??= document.createElement('canvas').getContext('2d');
  scaleTextContext.font = `${SCALE_FONT_SIZE}px ${getComputedStyle(document.body).fontFamily}`;
  return scaleTextContext.measureText(text).width;
}

// The tile library is loaded the first time a map with tiles is drawn; until then the grid stands in.
let leafletState = 'absent'; // 'loading', 'ready', 'missing'
function loadLeaflet() {
  if (leafletState !== 'absent') return;
  leafletState = 'loading';
  const style = document.createElement('link');
  style.rel = 'stylesheet';
  style.href = '/leaflet/leaflet.css';
  const script = document.createElement('script');
  script.src = '/leaflet/leaflet.js';
  script.onload = () => {
    leafletState = 'ready';
    for (const ground of document.querySelectorAll('.map-ground')) drawGround(ground.mapView, ground);
  };
  script.onerror = () => (leafletState = 'missing');
  document.head.append(style, script);
}

function drawGround(view, ground) {
  ground.mapView = view;
  ground.replaceChildren();
  if (view.tileURL && leafletState === 'ready' && window.L) {
    drawTiles(view, ground);
  } else {
    if (view.tileURL) loadLeaflet();
    drawGrid(view, ground);
  }
  drawLines(view, ground);
}

function drawTiles(view, layer) {
  const tiles = document.createElement('div');
  tiles.className = 'map-tiles';
  layer.append(tiles);
  // Leaflet measures its container, so it starts once the drawing is in the page.
  requestAnimationFrame(() => {
    if (!tiles.isConnected) return;
    const map = window.L.map(tiles, {
      zoomControl: false, dragging: false, touchZoom: false, scrollWheelZoom: false, doubleClickZoom: false,
      boxZoom: false, keyboard: false, zoomSnap: 0, fadeAnimation: false, zoomAnimation: false,
      inertia: false,
    });
    map.setView([view['camera.latitude'], view['camera.longitude']], view['camera.zoom'], { animate: false });
    window.L.tileLayer(view.tileURL, { maxZoom: 20 }).addTo(map);
  });
}

function drawLines(view, layer) {
  const [, , width, height] = view.frame;
  const svg = svgElement('svg', { class: 'map-lines', width, height });
  for (let i = 0; view[`polyline.${i}.path`] !== undefined; ++i) {
    const strokeWidth = view[`polyline.${i}.width`];
    if (!(strokeWidth > 0) || !view[`polyline.${i}.path`]) continue;
    svg.append(svgElement('polyline', {
      points: view[`polyline.${i}.path`], fill: 'none', stroke: view[`polyline.${i}.color`] || '#0000FFFF',
      'stroke-width': strokeWidth, 'stroke-linejoin': 'round', 'stroke-linecap': 'round',
    }));
  }
  layer.append(svg);
}

// The device kinds' own content, drawn under their subviews.
export const drawDeviceContent = {
  mapView(view, element) {
    const ground = document.createElement('div');
    ground.className = 'map-ground';
    drawGround(view, ground);
    element.append(ground);
  },
  mapMarker(view, element) {
    const pin = document.createElement('div');
    pin.className = 'map-pin';
    element.append(pin);
    element.title = view.title;
    if (view.selected) {
      const bubble = document.createElement('div');
      bubble.className = 'map-bubble';
      bubble.textContent = view.title;
      element.append(bubble);
    }
  },
};

// ----- The device's position and the pasteboard -----

let watchingPosition = false;
function followDeviceRequests(browser) {
  if (browser.wantsPosition && !watchingPosition && navigator.geolocation) {
    watchingPosition = true;
    navigator.geolocation.watchPosition(
      (position) => postJson('/api/location', { latitude: position.coords.latitude,
                                                longitude: position.coords.longitude }).catch(() => {}),
      (error) => setFault(pageWord('noPosition', error.message)),
      { enableHighAccuracy: true, maximumAge: 30000 });
  }
  if (typeof browser.clipboard === 'string') {
    document.body.dataset.clipboard = browser.clipboard;
    if (navigator.clipboard) {
      navigator.clipboard.writeText(browser.clipboard).catch(() => setStatus(pageWord('copyKept')));
    }
  }
}

// ----- Pages, the Apple ID question, the camera's picture and the outbox -----

// Pages the application opens (legal pages in a new tab; a sign-in page in this one) and the Apple ID
// question of Sign in with Apple. Every open page is shown them; the page the last input came from takes
// them (any page, before the first input), and each page to open once: the host offers it for a while.
let askingForAppleID = false;
let opened = { instance: null, upTo: 0 }; // the number of the last page opened, by this run of the host
const forThisPage = (request) => !request.page || request.page === pageId;
let firstRequests = true;
export function followBrowserRequests(browser) {
  if (!browser) return;
  // A page opened while the application is not in front (the way back from its settings page) brings it
  // to the front again.
  if (firstRequests && browser.active === false) postJson('/api/application/active', {}).catch(() => {});
  firstRequests = false;
  if (opened.instance !== hostRun()) opened = { instance: hostRun(), upTo: 0 };
  // The picture comes from the page the person took it from.
  if (forThisPage(browser)) answerPictureRequest(browser.cameraPicture);
  showOutbox(browser.outbox || []);
  followDeviceRequests(browser);
  for (const page of browser.pages) {
    if (page.id <= opened.upTo || !forThisPage(page)) continue;
    opened.upTo = page.id;
    openPage(page);
  }
  if (browser.appleIDPrompt && !askingForAppleID && forThisPage(browser)) {
    askingForAppleID = true;
    // The question is asked after this drawing, so the screen behind it is already up to date.
    setTimeout(async () => {
      const email = window.prompt(pageWord('appleID'));
      try {
        await postJson('/api/apple-id', email ? { email } : { cancel: true });
      } catch (error) {
        setFault(pageWord('appleIDNotTaken', error.message));
      }
      askingForAppleID = false;
    }, 0);
  }
}

// The host's own pages, which the page opens whenever the application asks.
const OWN_PAGES = new Set(['/', '/dev', '/settings']);

// Whether the person has touched or typed on this page since it last opened a page for them. The browser's
// own sign of a fresh action (navigator.userActivation) is given by opening the page's address too.
let personActed = false;
for (const kind of ['pointerdown', 'keydown']) {
  window.addEventListener(kind, (event) => { if (event.isTrusted) personActed = true; }, { capture: true });
}

// A page the application opens: one of the host's own pages at once; any other web page only as the person
// asks it, at once while their tap or key is fresh (a link of the application, its sign-in button), else as
// a link under the device for them to tap. A screen alone, whoever serves it, never takes the page elsewhere,
// and nothing but a web page is opened.
function openPage({ url, target }) {
  let address;
  try {
    address = new URL(url, location.href);
  } catch {
    return;
  }
  if (address.protocol !== 'http:' && address.protocol !== 'https:') return;
  const ownPage = address.origin === location.origin && OWN_PAGES.has(address.pathname);
  if (!ownPage && !(personActed && navigator.userActivation?.isActive)) {
    offerLink(pageWord('pageToOpen'), address.href, target === '_self' ? '_self' : '_blank');
    return;
  }
  if (!ownPage) personActed = false;
  if (target === '_self') {
    window.location.assign(address.href);
  } else {
    window.open(address.href, '_blank', 'noopener');
  }
}

// Messages the mail composer left in the outbox, each a link that saves it as a file.
let shownOutbox = '';
function showOutbox(names) {
  const key = [pageWord('mailOutbox'), ...names].join('\n');
  if (key === shownOutbox) return;
  shownOutbox = key;
  const outbox = document.getElementById('outbox');
  outbox.replaceChildren();
  outbox.hidden = names.length === 0;
  if (names.length === 0) return;
  outbox.append(pageWord('mailOutbox'));
  for (const name of names) {
    const link = document.createElement('a');
    link.href = '/outbox/' + encodeURIComponent(name);
    link.download = name;
    link.textContent = name;
    link.addEventListener('click', (event) => {
      event.preventDefault();
      saveFromOutbox(link.href, name);
    });
    outbox.append(link);
  }
}

// A message of the outbox saved as a file: fetched with the key (a link the browser follows shows none),
// then handed to the browser's download.
async function saveFromOutbox(address, name) {
  try {
    const response = await keyedFetch(address);
    if (!response.ok) throw new Error((await response.json().catch(() => ({}))).error || response.statusText);
    const file = URL.createObjectURL(await response.blob());
    const save = Object.assign(document.createElement('a'), { href: file, download: name });
    save.click();
    setTimeout(() => URL.revokeObjectURL(file), 60_000);
  } catch (error) {
    setFault(pageWord('messageNotSaved', error.message));
  }
}

// ----- The device's orientation -----

// The device turns when the device showing the page turns (a phone or tablet rotated, or a viewport the
// browser turns), and is then held as that one is. A page that never turns (a computer's) leaves the
// device as it started: a phone in landscape, a tablet upright.
const DEVICE_ORIENTATIONS = {
  'portrait-primary': 'portrait', 'portrait-secondary': 'portraitUpsideDown',
  'landscape-primary': 'landscapeLeft', 'landscape-secondary': 'landscapeRight',
};
function reportDeviceOrientation() {
  const orientation = DEVICE_ORIENTATIONS[window.screen.orientation?.type];
  if (orientation) send({ type: 'deviceOrientation', orientation });
}
window.screen.orientation?.addEventListener('change', reportDeviceOrientation);
