// The lines under the device: the device shown and its size, or what the person has to read now (the host
// away, an input, a picture or an answer not taken); and below it, what the host says for the moment.
import { hasPageWord, pageWord } from './words.js';

const statusLine = document.getElementById('status');
const momentLine = document.getElementById('moment');

// A fault the person has to read stays under the screen over the screens drawn after it, until their next
// input: its text, and a link where it has one.
let heldFault = null;

export function setFault(text, link = null) {
  heldFault = { text, link };
  setStatus(text, link);
}

// The person's next input: what they had to read has been read.
export function forgetFault() {
  heldFault = null;
}

// The status line: `text`, and after it a link { href, text, target } when given.
export function setStatus(text, link = null) {
  statusLine.textContent = text;
  if (link) {
    const anchor = document.createElement('a');
    anchor.href = link.href;
    anchor.textContent = link.text;
    if (link.target === '_blank') Object.assign(anchor, { target: '_blank', rel: 'noopener' });
    statusLine.append(' ', anchor, link.end ?? '');
  }
}

// A page the application opens that the person opens themselves: `text` and a link to `address`, which
// opens where `target` says ("_self" in place of this page, "_blank" in a new one), until their next input.
export function offerLink(text, address, target) {
  setFault(text, { href: address, text: address, target });
}

// The lines for a screen drawn: a held fault, else the device and its size (or where to open a scene when
// nothing is on screen); and the lines of the moment the screen carries.
export function showStatusOf(screen) {
  showMoment(screen.browser?.moment ?? []);
  const [width, height] = screen.screen;
  if (heldFault) {
    setStatus(heldFault.text, heldFault.link);
  } else if (screen.window.subviews.length === 0) {
    setStatus(pageWord('nothingOnScreen'), { href: '/dev', text: pageWord('listOfScenes'), end: '.' });
  } else {
    setStatus(pageWord(screen.idiom === 'pad' ? 'tabletStatus' : 'phoneStatus', width, height));
  }
}

// What the host says for the moment (a file saved to Files), in the device's language: each line the page's
// words for its reason, filled in. The host ends the moment (the next input, or a few seconds), and the
// screen after that carries no line.
function showMoment(lines) {
  const text = lines.map(({ reason, fillings = [] }) =>
    (hasPageWord(reason) ? pageWord(reason, ...fillings) : [reason, ...fillings].join(' '))).join('\n');
  momentLine.textContent = text;
  momentLine.hidden = text === '';
}
