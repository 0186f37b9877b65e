// The person's touches on the device: taps, long presses, swipes, dragging and the wheel to scroll, the
// pinch and the wheel to zoom, and the map moved as the device lets them move it.
import { editDate } from './dates.js';
import { mapProjection } from './devices.js';
import { deviceScale, SCROLLING_KINDS, viewOf } from './drawing.js';
import { fieldTouchAnswered, fieldTouched } from './keys.js';
import { afterInputs, newestWaiting, send, sendNewest } from './host.js';

const device = document.getElementById('device');

const SWIPE_DISTANCE = 40; // points a stroke must cover to count as a swipe
const MOVE_SLOP = 6; // points a finger may move and still tap

function devicePoint(event) {
  const rect = device.getBoundingClientRect();
  return [(event.clientX - rect.left) / deviceScale(), (event.clientY - rect.top) / deviceScale()];
}

// The descriptions of the view under an element and of its ancestors, innermost first.
function viewChain(element) {
  const chain = [];
  for (let node = element?.closest('[data-id]'); node && device.contains(node); node = node.parentElement?.closest('[data-id]')) {
    const view = viewOf(node.dataset.id);
    if (view) chain.push(view);
  }
  return chain;
}

let touch = null;

device.addEventListener('pointerdown', (event) => {
  if (event.button !== 0) return;
  // A second finger on a map pinches it.
  if (touch) {
    if (touch.map && event.pointerId !== touch.id && beginMapTouch(touch.map, event)) {
      device.setPointerCapture(event.pointerId);
      touch.moved = true;
    }
    return;
  }
  // No focus moves on a touch of the screen: the text area keeps the keys while a field edits.
  event.preventDefault();
  device.setPointerCapture(event.pointerId);
  const chain = viewChain(document.elementFromPoint(event.clientX, event.clientY));
  const point = devicePoint(event);
  const scroller = chain.find((view) => SCROLLING_KINDS.has(view.kind) && view.scrollEnabled);
  touch = { id: event.pointerId, start: point, chain, scroller, moved: false, longPressed: false,
            startOffset: scroller ? [...(scroller.contentOffset || [0, 0])] : null };
  forgetMapFingers();
  const map = mapUnderTouch(chain);
  if (map && beginMapTouch(map, event)) touch.map = map;
  const press = chain.flatMap((view) => view.gestures).find((gesture) => gesture.kind === 'longPress');
  if (press) {
    touch.pressTimer = setTimeout(() => {
      if (!touch || touch.moved) return;
      touch.longPressed = true;
      send({ type: 'longPressBegan', point: touch.start });
    }, press.minimumPressDuration * 1000);
  }
  if (chain[0] && (chain[0].kind === 'textField' || chain[0].kind === 'textView')) {
    fieldTouched();
    touch.onField = true;
  }
});

device.addEventListener('pointermove', (event) => {
  if (!touch) return;
  if (touch.map && event.pointerId !== touch.id) {
    moveMapTouch(event);
    return;
  }
  if (event.pointerId !== touch.id) return;
  const [x, y] = devicePoint(event);
  const dx = x - touch.start[0];
  const dy = y - touch.start[1];
  if (!touch.moved && Math.hypot(dx, dy) < MOVE_SLOP) return;
  touch.moved = true;
  touch.last = [x, y];
  clearTimeout(touch.pressTimer);
  if (touch.map) moveMapTouch(event);
  if (touch.scroller) scrollTo(touch.scroller, [touch.startOffset[0] - dx, touch.startOffset[1] - dy]);
});

let lastMapTap = null; // {time, point} of the last tap on a map, for a double tap
const DOUBLE_TAP_MS = 300;

function endTouch(event, cancelled) {
  if (!touch) return;
  if (touch.map) endMapTouch(event);
  if (event.pointerId !== touch.id) return;
  const ended = touch;
  touch = null;
  clearTimeout(ended.pressTimer);
  if (ended.map && !ended.moved && !cancelled) {
    // A second tap close in time and place zooms in there; a single tap reaches the map as a tap.
    const now = performance.now();
    const again = lastMapTap && now - lastMapTap.time < DOUBLE_TAP_MS &&
      Math.hypot(ended.start[0] - lastMapTap.point[0], ended.start[1] - lastMapTap.point[1]) < 4 * MOVE_SLOP;
    lastMapTap = again ? null : { time: now, point: ended.start };
    if (again) {
      zoomMapAt(ended.map, event, 1);
      return;
    }
  }
  if (ended.map && ended.moved) return;
  if (ended.longPressed) {
    send({ type: 'longPressEnded' });
  } else if (ended.moved && !cancelled) {
    const direction = swipeDirection(ended);
    if (direction) send({ type: 'swipe', point: ended.start, direction });
  } else if (!ended.moved && !cancelled) {
    const target = ended.chain[0];
    if (target && target.kind === 'datePicker' && target.enabled !== false) editDate(target);
    else send({ type: 'tap', point: ended.start });
  }
  if (ended.onField) afterInputs(fieldTouchAnswered);
}
// A stroke mostly along one axis and long enough, where a view under it takes swipes that way.
function swipeDirection(ended) {
  if (!ended.last) return null;
  const dx = ended.last[0] - ended.start[0];
  const dy = ended.last[1] - ended.start[1];
  let direction = null;
  if (Math.abs(dx) >= SWIPE_DISTANCE && Math.abs(dx) > 2 * Math.abs(dy)) direction = dx < 0 ? 'left' : 'right';
  if (Math.abs(dy) >= SWIPE_DISTANCE && Math.abs(dy) > 2 * Math.abs(dx)) direction = dy < 0 ? 'up' : 'down';
  const takes = ended.chain.flatMap((view) => view.gestures)
    .some((gesture) => gesture.kind === 'swipe' && gesture.directions.includes(direction));
  return takes ? direction : null;
}
device.addEventListener('pointerup', (event) => endTouch(event, false));
device.addEventListener('pointercancel', (event) => endTouch(event, true));

// Scrolls by the wheel or by dragging: only the newest wanted offset is sent once the previous has gone.
function scrollTo(view, offset) {
  const [, , width, height] = view.frame;
  const [contentWidth, contentHeight] = view.contentSize || [width, height];
  const clamped = [Math.max(0, Math.min(offset[0], contentWidth - width)),
                   Math.max(0, Math.min(offset[1], contentHeight - height))];
  sendNewest(`scroll ${view.id}`, { type: 'scroll', view: view.id, offset: clamped }, 'scrollingFailed');
}

device.addEventListener('wheel', (event) => {
  const chain = viewChain(document.elementFromPoint(event.clientX, event.clientY));
  const map = chain.find((view) => view.kind === 'mapView');
  if (map) {
    event.preventDefault();
    zoomMapAt(map, event, -event.deltaY / (event.ctrlKey ? 100 : 300));
    return;
  }
  const scroller = chain.find((view) => SCROLLING_KINDS.has(view.kind) && view.scrollEnabled);
  if (!scroller) return;
  event.preventDefault();
  // A pinch on a touchpad (or Ctrl with the wheel) zooms a scroll view that zooms.
  if (event.ctrlKey) {
    if (scroller.maximumZoomScale > scroller.minimumZoomScale) zoomBy(scroller, Math.exp(-event.deltaY / 200));
    return;
  }
  const base = newestWaiting(`scroll ${scroller.id}`)?.offset || viewOf(scroller.id).contentOffset || [0, 0];
  scrollTo(scroller, [base[0] + event.deltaX / deviceScale(), base[1] + event.deltaY / deviceScale()]);
}, { passive: false });

// Zooms by a factor of the scale last drawn or last asked for; the host keeps it within the limits.
function zoomBy(view, factor) {
  const key = `zoom ${view.id}`;
  const base = newestWaiting(key)?.scale || viewOf(view.id).zoomScale || 1;
  const scale = Math.max(view.minimumZoomScale, Math.min(view.maximumZoomScale, base * factor));
  sendNewest(key, { type: 'zoom', view: view.id, scale }, 'zoomingFailed');
}

// ----- Moving the map -----

// The person moves a map's camera as the device lets them: drag to pan, pinch, wheel or double-tap to
// zoom (the map's own buttons zoom too). The page works out the new camera and the host moves the map to
// it; while one move is on its way, only the newest wanted camera waits.
const MAP_ZOOM_LIMITS = [2, 20];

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
  sendNewest(`mapCamera ${view.id}`, { type: 'mapCamera', view: view.id, ...camera }, 'mapNotMoved');
}

// The camera last asked for a map, while it waits to go.
function wantedCamera(id) {
  const waiting = newestWaiting(`mapCamera ${id}`);
  return waiting && { latitude: waiting.latitude, longitude: waiting.longitude, zoom: waiting.zoom };
}

// A point of the page in the map's own points.
function mapPoint(view, event) {
  const element = device.querySelector(`[data-id="${view.id}"]`);
  if (!element) return null;
  const rect = element.getBoundingClientRect();
  return [(event.clientX - rect.left) / deviceScale(), (event.clientY - rect.top) / deviceScale()];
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
  mapFingers.camera = wantedCamera(view.id) || cameraOf(viewOf(view.id) || view);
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
  mapFingers.camera = wantedCamera(mapFingers.view.id) || cameraOf(viewOf(mapFingers.view.id));
  mapFingers.starts = new Map(mapFingers.points);
}

// The wheel (or a touchpad's pinch) zooms about the pointer; a double tap zooms in one level there.
function zoomMapAt(view, event, levels) {
  const point = mapPoint(view, event);
  if (!point) return;
  const camera = wantedCamera(view.id) || cameraOf(viewOf(view.id) || view);
  moveMapCamera(view, movedCamera(view, camera, point, point, camera.zoom + levels));
}

