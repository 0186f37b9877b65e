// Draws the application's screens into the device on the page: each view at its frame, with its kind's
// own content; an answer redraws only the views whose own description changed. The server's view tree is
// the only truth: nothing typed appears here until the application has taken it.
import { liveCameraVideo, playCameraAgain, startCamera } from './camera.js';
import { drawDeviceContent } from './devices.js';
import { pageWord } from './words.js';

const frame = document.getElementById('frame');
const device = document.getElementById('device');

// The kinds that scroll their content: drawn clipped, and scrolled by dragging or the wheel.
export const SCROLLING_KINDS = new Set(['scrollView', 'tableView', 'collectionView', 'textView']);

let screenDrawn = null; // the screen drawn last
let views = new Map(); // view id → its description, for the touches
// view id → { element, own (the description it was drawn from, without its subviews), subviews } of the
// screen drawn: the next screen redraws only the views whose own description changed.
let drawn = new Map();
let scale = 1;

// The screen drawn last (null before the first).
export function drawnScreen() {
  return screenDrawn;
}

// The description of a view of the screen drawn.
export function viewOf(id) {
  return views.get(id);
}

// Page pixels per device point, as the device is fitted to the window.
export function deviceScale() {
  return scale;
}

export function draw(version, screen) {
  screenDrawn = screen;
  views = new Map();
  const [width, height] = screen.screen;
  device.style.width = width + 'px';
  device.style.height = height + 'px';
  fitToWindow();
  const before = drawn;
  drawn = new Map();
  placeSubviews(device, screen.window.subviews.map((view) => drawView(view, [0, 0], before)), [...device.children]);
  fitShrinkingTexts();
  device.dataset.idiom = screen.idiom;
  document.body.dataset.version = String(version);
  document.body.dataset.firstResponder = screen.firstResponder || '';
}

// Room under the device for its lines, whether they show or not: the status line (its margin and one line),
// the moment's and the outbox's (each its margin and one line). A line that comes or goes takes its own room
// and leaves the device where it stands.
const LINES_ROOM = 34 + 21 + 21;
// Room above the device (its frame is drawn 10 px round it) and below its lines.
const EDGE = 14;

function fitToWindow() {
  if (!screenDrawn) return;
  const [width, height] = screenDrawn.screen;
  const room = [window.innerWidth - 40, window.innerHeight - LINES_ROOM - 2 * EDGE];
  scale = Math.max(0.2, Math.min(room[0] / width, room[1] / height, 2));
  device.style.transform = `scale(${scale})`;
  frame.style.width = width * scale + 'px';
  frame.style.height = height * scale + 'px';
  // The device and its lines stand in the middle of the window as though every line showed.
  frame.style.marginTop = Math.max(EDGE, (window.innerHeight - LINES_ROOM - height * scale) / 2) + 'px';
}
window.addEventListener('resize', fitToWindow);

function cssColor(hex) {
  return hex || 'transparent';
}

// Family, weight and slant from a face name such as "HelveticaNeue-BoldItalic".
function applyFont(element, font) {
  if (!font) return;
  const name = font.name || 'System';
  const face = name.includes('-') ? name.slice(name.indexOf('-') + 1) : '';
  const family = name === 'System' ? 'system-ui' : `"${name.split('-')[0]}"`;
  element.style.fontFamily = `${family}, "DejaVu Sans", sans-serif`;
  element.style.fontSize = font.size + 'px';
  let weight = 400;
  if (/Light|Thin/i.test(face)) weight = 300;
  if (/Medium/i.test(face)) weight = 500;
  if (/Semibold|Demi/i.test(face)) weight = 600;
  if (font.bold || /^Bold|-?Bold|Heavy|Black/i.test(face)) weight = 700;
  element.style.fontWeight = String(weight);
  if (font.italic || /Italic|Oblique/i.test(face)) element.style.fontStyle = 'italic';
}

const ALIGNMENTS = { left: 'flex-start', natural: 'flex-start', center: 'center', right: 'flex-end', justified: 'flex-start' };

// The attribute runs of a label: "textRun.<i>.location" and ".length" count UTF-16 units, as the page's
// strings do, so they slice the text directly.
function textRuns(view) {
  const runs = [];
  for (let i = 0; view[`textRun.${i}.length`] !== undefined; ++i) {
    runs.push({ location: view[`textRun.${i}.location`], length: view[`textRun.${i}.length`],
                font: view[`textRun.${i}.font`], color: view[`textRun.${i}.color`] });
  }
  return runs;
}

// The text into `span`: plain between the runs (sorted and disjoint), a span of its own for each run.
function fillText(span, value, runs) {
  const text = value == null ? '' : String(value);
  let at = 0;
  for (const run of runs) {
    if (run.location > at) span.append(text.slice(at, run.location));
    const part = document.createElement('span');
    part.className = 'run';
    part.textContent = text.slice(run.location, run.location + run.length);
    applyFont(part, run.font);
    if (run.color) part.style.color = cssColor(run.color);
    span.append(part);
    at = run.location + run.length;
  }
  if (at < text.length) span.append(text.slice(at));
}

// Labels that shrink their text to fit, drawn anew since the last fitting.
let shrinkingTexts = [];

// Whether the text of `box` fits: on one line within its width; wrapped, within its lines and with no word
// wider than a line.
function textFits(box) {
  const span = box.firstChild;
  const drawn = document.createRange();
  drawn.selectNodeContents(span);
  // Measured unrounded: a word a fraction of a point too wide is broken.
  const widthFits = () => drawn.getBoundingClientRect().width <= span.getBoundingClientRect().width + 0.01;
  if (!box.classList.contains('wrap')) return widthFits();
  // Words kept whole, and no blanks hanging past the end of a line.
  Object.assign(span.style, { overflowWrap: 'normal', whiteSpace: 'pre-line' });
  const fits = widthFits() && span.scrollHeight <= span.clientHeight + 1;
  Object.assign(span.style, { overflowWrap: '', whiteSpace: '' });
  return fits;
}

// A label that adjusts its font size to fit takes the largest size down to its minimum scale at which its
// text fits, as the device draws it; a text that fits at none keeps the smallest.
function fitShrinkingTexts() {
  for (const box of shrinkingTexts.splice(0)) {
    if (!box.isConnected || box.getClientRects().length === 0 || textFits(box)) continue;
    const full = parseFloat(box.style.fontSize);
    let fitting = full * Number(box.dataset.shrinkTo);
    let tooLarge = full;
    for (let step = 0; step < 8; ++step) {
      const size = (fitting + tooLarge) / 2;
      box.style.fontSize = size + 'px';
      if (textFits(box)) fitting = size;
      else tooLarge = size;
    }
    box.style.fontSize = fitting + 'px';
  }
}

// A text box filling the view: one line unless lines is 0 or more than 1.
function textBox(text, { font, color, alignment, lines = 1, underline = false, top = false, runs = [] }) {
  const box = document.createElement('div');
  box.className = 'text';
  const span = document.createElement('span');
  fillText(span, text, runs);
  box.append(span);
  applyFont(box, font);
  box.style.color = cssColor(color);
  box.style.justifyContent = ALIGNMENTS[alignment] || 'flex-start';
  box.style.textAlign = alignment === 'justified' ? 'justify' : alignment === 'natural' ? 'left' : alignment || 'left';
  if (lines !== 1) {
    box.classList.add('wrap');
    if (lines > 1) span.style.webkitLineClamp = String(lines);
  }
  if (top) box.classList.add('top');
  if (underline) span.style.textDecoration = 'underline';
  return box;
}

function imageElement(name, fit) {
  const image = document.createElement('img');
  image.src = '/images/' + encodeURIComponent(name);
  image.alt = '';
  image.draggable = false;
  image.style.objectFit = fit;
  image.addEventListener('error', () => (image.style.visibility = 'hidden'));
  return image;
}

const CONTENT_FITS = ['fill', 'contain', 'cover', 'none'];

// An image the application holds in memory (a photo), fetched by its address.
function memoryImageElement(url, fit) {
  const image = document.createElement('img');
  image.src = url;
  image.alt = '';
  image.draggable = false;
  image.style.objectFit = fit;
  return image;
}

// The kind's own content, drawn under the subviews.
const drawContent = {
  label(view, element) {
    const runs = textRuns(view);
    const box = textBox(view.text, {
      font: view.font, color: view.textColor, alignment: view.textAlignment, lines: view.numberOfLines,
      underline: view.underlineStyle > 0, runs,
    });
    if (view.adjustsFontSizeToFitWidth && view.minimumScaleFactor > 0 && runs.length === 0 && view.font) {
      box.dataset.shrinkTo = String(view.minimumScaleFactor);
      shrinkingTexts.push(box);
    }
    element.append(box);
  },
  button(view, element) {
    const box = textBox(view.title, { font: view.font, color: view.titleColor, alignment: 'center',
                                      lines: view.numberOfLines ?? 1, underline: view.underlineStyle > 0,
                                      top: view.contentVerticalAlignment === 'top' });
    if (view.adjustsFontSizeToFitWidth && view.minimumScaleFactor > 0 && view.font) {
      box.dataset.shrinkTo = String(view.minimumScaleFactor);
      shrinkingTexts.push(box);
    }
    if (view.contentVerticalAlignment === 'bottom') box.style.alignItems = 'flex-end';
    const [left, top, right, bottom] = view.contentEdgeInsets || [0, 0, 0, 0];
    box.style.padding = `${top}px ${right}px ${bottom}px ${left}px`;
    if (view.image) box.prepend(imageElement(view.image, 'contain'));
    if (view.backgroundImage) {
      element.style.backgroundImage = `url("/images/${encodeURIComponent(view.backgroundImage)}")`;
      element.style.backgroundSize = '100% 100%';
    }
    element.append(box);
  },
  textField(view, element, screen) {
    const empty = view.text === '';
    const text = view.secureTextEntry ? '•'.repeat([...view.text].length) : view.text;
    const box = textBox(empty ? view.placeholder : text, { font: view.font, color: view.textColor,
                                                          alignment: view.textAlignment });
    box.style.padding = '0 4px';
    if (empty) box.firstChild.classList.add('placeholder');
    if (screen.firstResponder === view.id) addCaret(box, empty);
    element.append(box);
  },
  textView(view, element, screen) {
    const box = textBox(view.text, { font: view.font, color: view.textColor, alignment: view.textAlignment,
                                     lines: 0, top: true });
    const [x, y] = view.contentOffset || [0, 0];
    box.style.padding = '8px 5px';
    box.style.transform = `translate(${-x}px, ${-y}px)`;
    box.style.overflow = 'visible';
    // The text is one block (a text view clamps no lines); the caret stands in it where the view's caret
    // is, which counts UTF-16 units as the page's strings do.
    const text = box.firstChild;
    text.style.display = 'block';
    if (screen.firstResponder === view.id) {
      const whole = view.text == null ? '' : String(view.text);
      const at = Math.max(0, Math.min(view['selectedRange.location'] ?? whole.length, whole.length));
      const caret = document.createElement('span');
      caret.className = 'caret';
      text.replaceChildren(whole.slice(0, at), caret, whole.slice(at));
    }
    element.append(box);
  },
  imageView(view, element) {
    const fit = CONTENT_FITS[view.contentMode] || 'fill';
    if (view.imageURL) element.append(memoryImageElement(view.imageURL, fit));
    else if (view.image) element.append(imageElement(view.image, fit));
  },
  cameraPreview(view, element) {
    const fit = view.videoGravity === 1 ? 'cover' : view.videoGravity === 2 ? 'fill' : 'contain';
    if (!view.running) return;
    const video = view.source === 'browser' ? liveCameraVideo() : null;
    if (view.source === 'testPattern') {
      element.append(memoryImageElement(view.imageURL, fit));
    } else if (video) {
      video.style.objectFit = fit;
      element.append(video);
      playCameraAgain();
    } else {
      element.append(textBox(pageWord(view.source === 'browser' ? 'startingCamera' : 'shutterPicksFile'),
                             { color: '#FFFFFFFF', alignment: 'center', font: { name: 'System', size: 17 } }));
    }
    if (view.source === 'browser') startCamera();
  },
  switch(view, element) {
    const track = document.createElement('div');
    track.className = 'switch-track';
    if (view.on) {
      element.classList.add('on');
      track.style.background = cssColor(view.onTintColor || '#34C759FF');
    }
    const knob = document.createElement('div');
    knob.className = 'switch-knob';
    track.append(knob);
    element.append(track);
    element.setAttribute('role', 'switch');
    element.setAttribute('aria-checked', String(view.on));
  },
  datePicker(view, element) {
    element.append(textBox(view.dateText, { color: view.textColor || '#000000FF', alignment: 'center',
                                            font: { name: 'System', size: 17 } }));
  },
  tableViewCell(view, element) {
    if (view.selected) element.style.backgroundColor = '#D1D1D6';
    const accessory = { 1: ['›', 'disclosure'], 2: ['✓', 'checkmark'] }[view.accessoryType];
    if (accessory) {
      const mark = document.createElement('div');
      mark.className = 'accessory ' + accessory[1];
      mark.textContent = accessory[0];
      if (accessory[1] === 'checkmark') mark.style.color = cssColor(view.tintColor);
      element.append(mark);
    }
  },
  progressOverlay(view, element) {
    const spinner = document.createElement('div');
    spinner.className = 'spinner';
    element.append(spinner);
  },
};

function addCaret(box, empty) {
  const caret = document.createElement('span');
  caret.className = 'caret';
  if (empty) box.prepend(caret);
  else box.append(caret);
}

// What a view's own drawing depends on: its description without its subviews, where its superview's
// bounds start, and whether it shows the caret. Null for a camera preview, whose drawing follows the camera.
function ownDrawing(view, origin) {
  if (view.kind === 'cameraPreview') return null;
  const caret = screenDrawn.firstResponder === view.id;
  return JSON.stringify(view, (key, value) => (key === 'subviews' ? undefined : value)) + origin + caret;
}

// One view at its frame in its superview, whose bounds start at `origin` (a scroll view's offset). The
// element drawn for the screen before is kept when the view's own drawing is the same; its subviews are
// drawn the same way.
function drawView(view, origin, before) {
  views.set(view.id, view);
  const earlier = before.get(view.id);
  const place = String(origin);
  const caret = screenDrawn.firstResponder === view.id;
  // The same description (an answer's changes left the view as it was) draws the same.
  const same = earlier?.view === view && earlier.place === place && earlier.caret === caret;
  const own = same ? earlier.own : ownDrawing(view, origin);
  const kept = own !== null && earlier?.own === own;
  const element = kept ? earlier.element : newViewElement(view, origin);
  const bounds = view.boundsOrigin || [0, 0];
  const subviews = view.subviews.map((subview) => drawView(subview, bounds, before));
  placeSubviews(element, subviews, kept ? earlier.subviews : null);
  drawn.set(view.id, { element, own, subviews, view, place, caret });
  return element;
}

// The subview elements after the view's own content, in order. `earlier` are those the element holds
// already (none for a new element); some of them may have moved to another view since.
function placeSubviews(element, subviews, earlier) {
  if (earlier && earlier.length === subviews.length && earlier.every((old, i) => old === subviews[i])) return;
  for (const old of earlier || []) if (old.parentNode === element) old.remove();
  element.append(...subviews);
}

// A view's element with its own drawing and no subviews.
function newViewElement(view, origin) {
  const element = document.createElement('div');
  element.className = 'view kind-' + view.kind;
  element.dataset.id = view.id;
  element.dataset.kind = view.kind;
  element.dataset.class = view.class;
  if (view.accessibilityIdentifier) element.dataset.accessibilityId = view.accessibilityIdentifier;
  if (view.storyboardId) element.dataset.storyboardId = view.storyboardId;
  const [x, y, width, height] = view.frame;
  Object.assign(element.style, {
    left: x - origin[0] + 'px', top: y - origin[1] + 'px', width: width + 'px', height: height + 'px',
  });
  if (view.transformScale) {
    // A zoomed view: drawn scaled about its top-left corner, its frame staying in unscaled points.
    element.style.transform = `scale(${view.transformScale})`;
    element.style.transformOrigin = '0 0';
  }
  if (view.hidden) element.style.display = 'none';
  if (view.alpha < 1) element.style.opacity = String(view.alpha);
  if (view.backgroundColor) element.style.backgroundColor = cssColor(view.backgroundColor);
  if (view['layer.borderWidth'] > 0) {
    // The layer's border is drawn inside its bounds, over its content: the subviews keep their places
    // (a CSS border would move them in by its width).
    const width = view['layer.borderWidth'];
    element.style.outline = `${width}px solid ${cssColor(view['layer.borderColor'])}`;
    element.style.outlineOffset = `${-width}px`;
  }
  if (view['layer.cornerRadius'] > 0) element.style.borderRadius = view['layer.cornerRadius'] + 'px';
  if (view.clipsToBounds || SCROLLING_KINDS.has(view.kind)) element.classList.add('clip');
  if (view.enabled === false) element.setAttribute('aria-disabled', 'true');

  for (let i = 0; view[`sublayer.${i}.frame`]; ++i) {
    const [lx, ly, lw, lh] = view[`sublayer.${i}.frame`];
    const layer = document.createElement('div');
    layer.className = 'sublayer';
    Object.assign(layer.style, { left: lx + 'px', top: ly + 'px', width: lw + 'px', height: lh + 'px',
                                 background: cssColor(view[`sublayer.${i}.color`]) });
    element.append(layer);
  }
  const content = drawContent[view.kind] || drawDeviceContent[view.kind];
  if (content) content(view, element, screenDrawn);
  return element;
}
