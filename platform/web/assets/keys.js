// The keys: while a field or text view of the application edits, the hidden text area takes the keys and
// sends them to the host; it never shows them itself.
import { drawnScreen, viewOf } from './drawing.js';
import { send } from './host.js';

const device = document.getElementById('device');
const keyboard = document.getElementById('keyboard');
const dateEditor = document.getElementById('date-editor');

// A touch on a field gives the text area the keys at once, before the host has answered the tap: a screen
// described before that answer shows no field editing, and must not take away the keys typed meanwhile
// (they follow the tap to the host, which puts them into the field).
let fieldTouchesUnanswered = 0;

// The text area takes the keys while the screen's first responder `id` edits (or a touch on a field waits
// for its answer).
export function followFirstResponder(id) {
  const view = id && viewOf(id);
  if (!view) {
    if (document.activeElement === keyboard && fieldTouchesUnanswered === 0) keyboard.blur();
    return;
  }
  keyboard.inputMode = view.inputMode || 'text';
  const element = device.querySelector(`[data-id="${id}"]`);
  if (element) {
    const rect = element.getBoundingClientRect();
    keyboard.style.left = rect.left + 'px';
    keyboard.style.top = rect.top + 'px';
  }
  if (document.activeElement !== keyboard && !dateEditor.open) keyboard.focus({ preventScroll: true });
}

// A touch on a field: a phone shows its keyboard only when the focus comes from the touch itself.
export function fieldTouched() {
  keyboard.focus({ preventScroll: true });
  fieldTouchesUnanswered += 1;
}

// The host has answered what a touch on a field sent (or it sent nothing): the screen now says whether the
// field edits.
export function fieldTouchAnswered() {
  fieldTouchesUnanswered -= 1;
  const screen = drawnScreen();
  if (screen) followFirstResponder(screen.firstResponder);
}

// The keys that move a text view's caret: by a character or a line, to the line's start or end (with Ctrl,
// the text's), by a page.
const CARET_KEYS = { ArrowLeft: 'left', ArrowRight: 'right', ArrowUp: 'up', ArrowDown: 'down',
                     Home: 'lineStart', End: 'lineEnd', PageUp: 'pageUp', PageDown: 'pageDown' };
const CARET_KEYS_WITH_CTRL = { Home: 'textStart', End: 'textEnd' };

function caretMove(event) {
  const responder = viewOf(drawnScreen()?.firstResponder);
  if (responder?.kind !== 'textView' || event.altKey || event.metaKey || event.shiftKey) return null;
  return event.ctrlKey ? CARET_KEYS_WITH_CTRL[event.key] : CARET_KEYS[event.key];
}

keyboard.addEventListener('keydown', (event) => {
  const keys = { Backspace: 'deleteBackward', Enter: 'return', Escape: 'dismissKeyboard' };
  if (event.isComposing) return;
  const move = caretMove(event);
  if (move) {
    event.preventDefault();
    send({ type: 'moveCaret', direction: move });
  } else if (keys[event.key]) {
    event.preventDefault();
    send({ type: keys[event.key] });
  } else if (event.key === 'Tab') {
    event.preventDefault();
  }
});

keyboard.addEventListener('beforeinput', (event) => {
  if (event.inputType === 'insertCompositionText') return; // composing: the text comes at its end
  event.preventDefault();
  if (event.inputType === 'deleteContentBackward') {
    send({ type: 'deleteBackward' });
  } else if (event.inputType === 'insertLineBreak' || event.inputType === 'insertParagraph') {
    send({ type: 'return' });
  } else if (event.inputType.startsWith('insert')) {
    const text = event.data ?? event.dataTransfer?.getData('text/plain');
    if (text) send({ type: 'typeText', text });
  }
});

keyboard.addEventListener('compositionend', (event) => {
  keyboard.value = '';
  if (event.data) send({ type: 'typeText', text: event.data });
});
