// The lines under the device: the device shown and its size, or what the person has to read now (the host
// away, an input, a picture or an answer not taken); and below it, what the host says for the moment.
import { hasPageWord, pageWord } from './words.js';

const statusLine = document.getElementById('status');
const momentLine = document.getElementById('moment');

// A fault the person has to read stays under the screen over the screens drawn after it, until their next
// input.
let heldFault = null;

export function setFault(text) {
  heldFault = text;
  setStatus(text);
}

// The person's next input: what they had to read has been read.
export function forgetFault() {
  heldFault = null;
}

export function setStatus(text, withLink) {
  statusLine.textContent = text;
  if (withLink) {
    const link = document.createElement('a');
    link.href = '/dev';
    link.textContent = pageWord('listOfScenes');
    statusLine.append(' ', link, '.');
  }
}

// The lines for a screen drawn: a held fault, else the device and its size (or where to open a scene when
// nothing is on screen); and the lines of the moment the screen carries.
export function showStatusOf(screen) {
  showMoment(screen.browser?.moment ?? []);
  const [width, height] = screen.screen;
  if (heldFault) {
    setStatus(heldFault);
  } else if (screen.window.subviews.length === 0) {
    setStatus(pageWord('nothingOnScreen'), true);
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
