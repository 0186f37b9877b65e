// The date editor of a date picker: a day is typed as the device's region writes it; a time in the
// browser's own field.
import { send } from './host.js';
import { isoDayFrom, pageWord, regionDayText } from './words.js';

const device = document.getElementById('device');
const dateEditor = document.getElementById('date-editor');
const dateInput = document.getElementById('date-input');

// The editor stands where the picker is drawn, as the device's wheels fill the picker: the fields and
// labels of the screen around it stay in sight.
function placeOver(picker) {
  const element = device.querySelector(`[data-id="${picker.id}"]`);
  const box = element?.getBoundingClientRect();
  if (!box || box.width === 0 || box.height === 0) {
    for (const side of ['left', 'top', 'width', 'minHeight']) dateEditor.style[side] = '';
    delete dateEditor.dataset.placed;
    return;
  }
  Object.assign(dateEditor.style, { left: box.left + 'px', top: box.top + 'px', width: box.width + 'px',
                                    minHeight: box.height + 'px' });
  dateEditor.dataset.placed = 'overPicker';
}

export function editDate(picker) {
  const [date, time] = picker.dateValue.split('T');
  const typedDay = picker.dateMode === 'date';
  const types = { time: 'time', countDownTimer: 'time' };
  dateInput.type = typedDay ? 'text' : types[picker.dateMode] || 'datetime-local';
  dateInput.inputMode = typedDay ? 'numeric' : '';
  dateInput.value = typedDay ? regionDayText(date) : dateInput.type === 'time' ? time : picker.dateValue;
  dateInput.setCustomValidity('');
  document.getElementById('date-label').textContent = pageWord(dateInput.type === 'time' ? 'time' : 'date');
  dateEditor.dataset.picker = picker.id;
  dateEditor.returnValue = '';
  placeOver(picker);
  dateEditor.showModal();
  dateEditor.onclose = () => {
    if (dateEditor.returnValue !== 'done' || !dateInput.value) return;
    let value = dateInput.value;
    if (typedDay) value = `${isoDayFrom(value)}T${time}`;
    if (dateInput.type === 'time') value = `${date}T${value}`;
    send({ type: 'pickDate', view: picker.id, value: value.slice(0, 16) });
  };
}

// Done keeps the editor open while the typed text names no day, and says how the region writes one.
dateEditor.querySelector('form').addEventListener('submit', (event) => {
  if (event.submitter?.value !== 'done' || dateInput.type !== 'text' || isoDayFrom(dateInput.value)) return;
  event.preventDefault();
  dateInput.setCustomValidity(pageWord('notADay', regionDayText('2026-05-17')));
  dateInput.reportValidity();
});
dateInput.addEventListener('input', () => dateInput.setCustomValidity(''));
