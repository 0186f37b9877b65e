// The platform's devices in the page: the map view (tiles through Leaflet when the application names a
// tile server, else a plain ground with a coordinate grid and a scale), the device's position from the
// browser, the system's location prompt and the pasteboard. screen.js calls drawDeviceContent for the map
// kinds and followDeviceRequests with each screen's "browser" part, and followDeviceLanguage with each screen.
'use strict';

// ----- The page's own words and the region's days -----

// What the page itself says (the date editor, the camera's place, the location question, the line under the
// device) speaks the
// device's language, as the system's own screens do; the application's texts come from the application.
const PAGE_WORDS = {
  en: {
    date: 'Date', time: 'Time', cancel: 'Cancel', done: 'Done', notADay: 'Type the date like this: %@',
    startingCamera: 'Starting the camera…', shutterPicksFile: 'The shutter picks a picture file',
    allowLocation: 'Allow “%@” to use your location?', theApplication: 'the application',
    savedToFiles: 'Saved to Files: “%@” in the application’s Documents folder.', mailOutbox: 'Mail outbox:',
    appleID: 'Sign in with Apple: your Apple ID (e-mail address)',
    phoneStatus: 'Phone · %@ × %@ points', tabletStatus: 'Tablet · %@ × %@ points',
    nothingOnScreen: 'Nothing is on screen. Open a scene from', listOfScenes: 'the list of scenes',
    notAnswering: 'The application is not answering; reconnecting…', inputFailed: 'The last input failed: %@',
    appleIDNotTaken: 'The Apple ID was not taken: %@',
    cameraUnusable: 'The camera cannot be used (%@); the shutter picks a picture file instead.',
    pictureNotTaken: 'The picture was not taken: %@', scrollingFailed: 'Scrolling failed: %@',
    zoomingFailed: 'Zooming failed: %@', mapNotMoved: 'The map did not move: %@',
    noPosition: 'The browser gives no position: %@', answerNotTaken: 'The answer was not taken: %@',
    copyKept: 'Copied text is kept by the application; the browser did not take it.',
    pictureNotJPEG: 'the picture is not a JPEG image', pictureDamaged: 'the picture is damaged or cut off',
    pictureTooManyPixels: 'the picture has %@ megapixels; the camera takes at most %@',
    pictureTooManyScans: 'the picture is written in more than %@ scans and would take too long to decode',
    pictureTooLarge: 'the picture is too large',
  },
  de: {
    date: 'Datum', time: 'Uhrzeit', cancel: 'Abbrechen', done: 'Fertig', notADay: 'Gib das Datum so ein: %@',
    startingCamera: 'Kamera wird gestartet …', shutterPicksFile: 'Der Auslöser wählt eine Bilddatei',
    allowLocation: '„%@“ erlauben, deinen Standort zu verwenden?', theApplication: 'die App',
    savedToFiles: 'In Dateien gesichert: „%@“ im Ordner „Dokumente“ der App.', mailOutbox: 'Postausgang:',
    appleID: 'Mit Apple anmelden: deine Apple-ID (E-Mail-Adresse)',
    phoneStatus: 'Telefon · %@ × %@ Punkte', tabletStatus: 'Tablet · %@ × %@ Punkte',
    nothingOnScreen: 'Nichts auf dem Bildschirm. Öffne eine Szene aus', listOfScenes: 'der Liste der Szenen',
    notAnswering: 'Die App antwortet nicht; neue Verbindung wird aufgebaut …',
    inputFailed: 'Die letzte Eingabe ist fehlgeschlagen: %@',
    appleIDNotTaken: 'Die Apple-ID wurde nicht übernommen: %@',
    cameraUnusable: 'Die Kamera kann nicht verwendet werden (%@); der Auslöser wählt stattdessen eine Bilddatei.',
    pictureNotTaken: 'Das Foto wurde nicht übernommen: %@', scrollingFailed: 'Scrollen fehlgeschlagen: %@',
    zoomingFailed: 'Zoomen fehlgeschlagen: %@', mapNotMoved: 'Die Karte wurde nicht bewegt: %@',
    noPosition: 'Der Browser nennt keinen Standort: %@', answerNotTaken: 'Die Antwort wurde nicht übernommen: %@',
    copyKept: 'Die App behält den kopierten Text; der Browser hat ihn nicht übernommen.',
    pictureNotJPEG: 'das Bild ist kein JPEG-Bild', pictureDamaged: 'das Bild ist beschädigt oder abgeschnitten',
    pictureTooManyPixels: 'das Bild hat %@ Megapixel; die Kamera nimmt höchstens %@',
    pictureTooManyScans: 'das Bild ist in mehr als %@ Durchgängen gespeichert und bräuchte zu lange zum Dekodieren',
    pictureTooLarge: 'das Bild ist zu groß',
  },
};
let pageWords = PAGE_WORDS.en;
let deviceLocale = 'en-US';

// The page's words `name`, each %@ filled in turn by the next of `fillings`.
function pageWord(name, ...fillings) {
  let next = 0;
  return pageWords[name].replace(/%@/g, () => String(fillings[next++] ?? ''));
}

// The device's language and region, from each screen: the page's words, its language attribute and the
// way it writes days follow them.
function followDeviceLanguage(screen) {
  const language = screen.language || 'en';
  const locale = `${language}-${screen.region || 'US'}`;
  if (locale === deviceLocale && document.documentElement.lang === locale) return;
  deviceLocale = locale;
  pageWords = PAGE_WORDS[language.split('-')[0]] || PAGE_WORDS.en;
  document.documentElement.lang = locale;
  document.getElementById('date-cancel').textContent = pageWord('cancel');
  document.getElementById('date-done').textContent = pageWord('done');
}

// A day as the region writes it in figures: "17.05.2026" in Germany, "05/17/2026" in the United States.
function regionDayFormat() {
  return new Intl.DateTimeFormat(deviceLocale, { day: '2-digit', month: '2-digit', year: 'numeric', timeZone: 'UTC' });
}

function regionDayText(isoDay) {
  const [year, month, day] = isoDay.split('-').map(Number);
  return regionDayFormat().format(new Date(Date.UTC(year, month - 1, day)));
}

// The day ("2026-05-17") a text written the region's way names; null when it names none ("31.02.2026").
function isoDayFrom(text) {
  const order = regionDayFormat().formatToParts(new Date(Date.UTC(2026, 4, 17)))
    .filter((part) => part.type !== 'literal').map((part) => part.type);
  const numbers = text.trim().split(/\D+/).filter(Boolean).map(Number);
  if (numbers.length !== 3) return null;
  const named = Object.fromEntries(order.map((type, index) => [type, numbers[index]]));
  if (named.year < 100) named.year += 2000;
  const date = new Date(Date.UTC(named.year, named.month - 1, named.day));
  if (date.getUTCFullYear() !== named.year || date.getUTCMonth() !== named.month - 1 ||
      date.getUTCDate() !== named.day) {
    return null;
  }
  return date.toISOString().slice(0, 10);
}

const TILE_SIZE = 256;
// Where the scale stands (as screen.css places it): its distance from the map's left and bottom edges,
// and its height.
const SCALE_MARGIN = 10;
const SCALE_HEIGHT = 14;
const SCALE_FONT_SIZE = 10;
// Room between the scale's text and each end tick of its bar.
const SCALE_TEXT_CLEARANCE = 4;

// Spherical Mercator, as the application's map lays its markers out.
function mapProjection(view) {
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
  const number = new Intl.NumberFormat(deviceLocale, { minimumFractionDigits: decimals,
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
    const text = svgElement('text', { class: 'longitude', x: x + 3, y: height - 6 });
    text.textContent = formatDegrees(wrappedLongitude(lng), step);
    svg.append(text);
  }
  for (let lat = Math.ceil(south / step) * step; lat <= north; lat += step) {
    const [, y] = projection.point(lat, 0);
    svg.append(svgElement('line', { x1: 0, y1: y, x2: width, y2: y }));
    if (y - 3 > scaleTop) continue;
    const text = svgElement('text', { class: 'latitude', x: 4, y: y - 3 });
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
  const distance = new Intl.NumberFormat(deviceLocale);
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
// The width of the scale's text, in its font (as screen.css sets it).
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
    const map = L.map(tiles, {
      zoomControl: false, dragging: false, touchZoom: false, scrollWheelZoom: false, doubleClickZoom: false,
      boxZoom: false, keyboard: false, zoomSnap: 0, fadeAnimation: false, zoomAnimation: false,
      inertia: false,
    });
    map.setView([view['camera.latitude'], view['camera.longitude']], view['camera.zoom'], { animate: false });
    L.tileLayer(view.tileURL, { maxZoom: 20 }).addTo(map);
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

const drawDeviceContent = {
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

// ----- Moving the map -----

// The person moves a map's camera as the device lets them: drag to pan, pinch, wheel or double-tap to
// zoom (the map's own buttons zoom too). The page works out the new camera and the host moves the map to
// it; while one move is on its way, only the newest wanted camera waits.
const MAP_ZOOM_LIMITS = [2, 20];
const wantedCameras = new Map();

function cameraOf(view) {
  return { latitude: view['camera.latitude'], longitude: view['camera.longitude'], zoom: view['camera.zoom'] };
}

// The camera that shows the coordinate now under `from` (a point of the map) at `to`, at `zoom`.
function movedCamera(view, camera, from, to, zoom) {
  const withCamera = (wanted) => ({ ...view, 'camera.latitude': wanted.latitude,
                                    'camera.longitude': wanted.longitude, 'camera.zoom': wanted.zoom });
  const held = mapProjection(withCamera(camera)).coordinate(from[0], from[1]);
  zoom = Math.max(MAP_ZOOM_LIMITS[0], Math.min(MAP_ZOOM_LIMITS[1], zoom));
  const around = mapProjection(withCamera({ latitude: held[0], longitude: held[1], zoom }));
  const [latitude, longitude] = around.coordinate(around.width - to[0], around.height - to[1]);
  return { latitude, longitude, zoom };
}

function moveMapCamera(view, camera) {
  const waiting = wantedCameras.has(view.id);
  wantedCameras.set(view.id, camera);
  if (waiting) return;
  inputs = inputs.then(() => {
    const wanted = wantedCameras.get(view.id);
    wantedCameras.delete(view.id);
    return postInput({ type: 'mapCamera', view: view.id, ...wanted })
      .then(takeAnswer)
      .catch((error) => setFault(pageWord('mapNotMoved', error.message)));
  });
}

// A point of the page in the map's own points.
function mapPoint(view, event) {
  const element = device.querySelector(`[data-id="${view.id}"]`);
  if (!element) return null;
  const rect = element.getBoundingClientRect();
  return [(event.clientX - rect.left) / scale, (event.clientY - rect.top) / scale];
}

// The map a touch starts on, when it starts on the map itself (not on a marker or a button of it).
function mapUnderTouch(chain) {
  return chain[0] && chain[0].kind === 'mapView' ? chain[0] : null;
}

// One finger drags, two pinch: each move is measured from where the fingers came down.
const mapFingers = { view: null, camera: null, points: new Map(), starts: new Map() };

// A new touch forgets fingers whose lifting went to no map (they lifted after the touch had ended).
function forgetMapFingers() {
  mapFingers.view = null;
  mapFingers.points.clear();
}

function beginMapTouch(view, event) {
  if (mapFingers.view && mapFingers.view.id !== view.id) return false;
  const point = mapPoint(view, event);
  if (!point) return false;
  if (!mapFingers.view) mapFingers.view = view;
  mapFingers.points.set(event.pointerId, point);
  // Every finger that comes down starts the gesture anew from the camera as it is.
  mapFingers.camera = wantedCameras.get(view.id) || cameraOf(views.get(view.id) || view);
  mapFingers.starts = new Map(mapFingers.points);
  return true;
}

function moveMapTouch(event) {
  const { view } = mapFingers;
  if (!view || !mapFingers.points.has(event.pointerId)) return false;
  const point = mapPoint(view, event);
  if (!point) return false;
  mapFingers.points.set(event.pointerId, point);
  const ids = [...mapFingers.points.keys()].slice(0, 2);
  const now = ids.map((id) => mapFingers.points.get(id));
  const then = ids.map((id) => mapFingers.starts.get(id));
  if (ids.length === 1) {
    moveMapCamera(view, movedCamera(view, mapFingers.camera, then[0], now[0], mapFingers.camera.zoom));
    return true;
  }
  const middle = (pair) => [(pair[0][0] + pair[1][0]) / 2, (pair[0][1] + pair[1][1]) / 2];
  const apart = (pair) => Math.max(1, Math.hypot(pair[0][0] - pair[1][0], pair[0][1] - pair[1][1]));
  const zoom = mapFingers.camera.zoom + Math.log2(apart(now) / apart(then));
  moveMapCamera(view, movedCamera(view, mapFingers.camera, middle(then), middle(now), zoom));
  return true;
}

function endMapTouch(event) {
  if (!mapFingers.points.delete(event.pointerId)) return;
  if (mapFingers.points.size === 0) {
    mapFingers.view = null;
    return;
  }
  // The finger that stays drags on from where it is.
  mapFingers.camera = wantedCameras.get(mapFingers.view.id) || cameraOf(views.get(mapFingers.view.id));
  mapFingers.starts = new Map(mapFingers.points);
}

// The wheel (or a touchpad's pinch) zooms about the pointer; a double tap zooms in one level there.
function zoomMapAt(view, event, levels) {
  const point = mapPoint(view, event);
  if (!point) return;
  const camera = wantedCameras.get(view.id) || cameraOf(views.get(view.id) || view);
  moveMapCamera(view, movedCamera(view, camera, point, point, camera.zoom + levels));
}

// ----- The device's position, the location prompt and the pasteboard -----

// A line under the screen names the file Save to Files wrote last, so the person sees that it saved.
function showSavedToFiles(name) {
  document.body.dataset.savedToFiles = name;
  let line = document.getElementById('saved-to-files');
  if (!line) {
    line = document.createElement('p');
    line.id = 'saved-to-files';
    line.setAttribute('role', 'status');
    document.getElementById('stage').append(line);
  }
  line.textContent = pageWord('savedToFiles', name);
}

let watchingPosition = false;
let askingForLocation = false;
function followDeviceRequests(browser) {
  if (browser.wantsPosition && !watchingPosition && navigator.geolocation) {
    watchingPosition = true;
    navigator.geolocation.watchPosition(
      (position) => postJson('/api/location', { latitude: position.coords.latitude,
                                                longitude: position.coords.longitude }).catch(() => {}),
      (error) => setFault(pageWord('noPosition', error.message)),
      { enableHighAccuracy: true, maximumAge: 30000 });
  }
  if (browser.locationPrompt && !askingForLocation) {
    askingForLocation = true;
    setTimeout(async () => {
      const allowed = window.confirm(pageWord('allowLocation', browser.applicationName || pageWord('theApplication')));
      try {
        await postJson('/api/location-permission', { allow: allowed });
      } catch (error) {
        setFault(pageWord('answerNotTaken', error.message));
      }
      askingForLocation = false;
    }, 0);
  }
  if (typeof browser.savedToFiles === 'string') showSavedToFiles(browser.savedToFiles);
  if (typeof browser.clipboard === 'string') {
    document.body.dataset.clipboard = browser.clipboard;
    if (navigator.clipboard) {
      navigator.clipboard.writeText(browser.clipboard).catch(() => setStatus(pageWord('copyKept')));
    }
  }
}
