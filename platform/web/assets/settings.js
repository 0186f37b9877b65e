// The application's page of the system settings: its access to the camera, the photo library and the
// location, each answer changeable, and the way back into the application (which then becomes active
// again and asks the platform anew). Texts in the device's language (English or German).
import { hideKeyNotice, KeyMissing, keyedFetch, showKeyNotice, whenKeyTaken } from './key.js';

const WORDS = {
  en: {
    settings: 'Settings',
    allowAccess: (name) => `Allow ${name} to access`,
    camera: 'Camera',
    photoLibrary: 'Photos',
    location: 'Location',
    notDetermined: 'Ask Next Time',
    denied: 'Never',
    authorized: 'Allow',
    limited: 'Selected Photos',
    allPhotos: 'All Photos',
    whenInUse: 'While Using the App',
    always: 'Always',
    restricted: 'Restricted by the device’s management; it cannot be changed here.',
    notTaken: 'The change was not taken: ',
    unreachable: 'The application cannot be reached: ',
  },
  de: {
    settings: 'Einstellungen',
    allowAccess: (name) => `${name} Zugriff erlauben`,
    camera: 'Kamera',
    photoLibrary: 'Fotos',
    location: 'Standort',
    notDetermined: 'Nächstes Mal fragen',
    denied: 'Nie',
    authorized: 'Erlauben',
    limited: 'Ausgewählte Fotos',
    allPhotos: 'Alle Fotos',
    whenInUse: 'Beim Verwenden der App',
    always: 'Immer',
    restricted: 'Von der Geräteverwaltung eingeschränkt; hier nicht änderbar.',
    notTaken: 'Die Änderung wurde nicht übernommen: ',
    unreachable: 'Die App ist nicht erreichbar: ',
  },
};

let words = WORDS.en;
const problem = document.getElementById('problem');

function choiceName(access, answer) {
  if (access === 'photoLibrary' && answer === 'authorized') return words.allPhotos;
  return words[answer] || answer;
}

function show(settings) {
  words = WORDS[settings.language] || WORDS.en;
  document.documentElement.lang = WORDS[settings.language] ? settings.language : 'en';
  const name = settings.application || words.settings;
  document.title = name;
  document.getElementById('title').textContent = name;
  document.getElementById('back').textContent = '‹ ' + name;
  const list = document.getElementById('permissions');
  list.replaceChildren();
  for (const permission of settings.permissions) {
    const heading = document.createElement('h2');
    heading.textContent = words[permission.access] || permission.access;
    const group = document.createElement('div');
    group.className = 'group';
    group.setAttribute('role', 'radiogroup');
    group.dataset.access = permission.access;
    group.setAttribute('aria-label', words[permission.access] || permission.access);
    const answers = permission.choices.length ? permission.choices : [permission.answer];
    for (const answer of answers) {
      const choice = document.createElement('button');
      choice.type = 'button';
      choice.className = 'choice';
      choice.setAttribute('role', 'radio');
      choice.dataset.answer = answer;
      choice.setAttribute('aria-checked', String(answer === permission.answer));
      choice.textContent = choiceName(permission.access, answer);
      choice.disabled = !permission.choices.length;
      choice.addEventListener('click', () => change(permission.access, answer));
      group.append(choice);
    }
    list.append(heading, group);
    if (!permission.choices.length) {
      const note = document.createElement('p');
      note.className = 'note';
      note.textContent = words.restricted;
      list.append(note);
    }
  }
  list.prepend(Object.assign(document.createElement('h2'), { textContent: words.allowAccess(name) }));
  document.body.dataset.ready = 'true';
}

async function ask(method, path, body) {
  const response = await keyedFetch(path, {
    method,
    cache: 'no-store',
    headers: body ? { 'Content-Type': 'application/json' } : {},
    body: body ? JSON.stringify(body) : undefined,
  });
  const reply = await response.json();
  if (!response.ok) throw new Error(reply.error || response.statusText);
  return reply;
}

async function change(access, answer) {
  try {
    problem.textContent = '';
    show(await ask('POST', '/api/settings', { access, answer }));
  } catch (error) {
    if (error instanceof KeyMissing) showKeyNotice(error.language);
    else problem.textContent = words.notTaken + error.message;
  }
}

// Back into the application, as the device's breadcrumb leads back: it becomes active again first.
document.getElementById('back').addEventListener('click', async () => {
  try {
    await ask('POST', '/api/application/active', {});
  } catch (error) {
    // The application's page says itself when the application cannot be reached.
  }
  window.location.href = '/';
});

// Shown in place of the application, however the person came here (from an alert's Settings or by this
// page's address): the application leaves the front, and so becomes active again on the way back.
function showSettings() {
  ask('POST', '/api/application/inactive', {})
    .catch(() => {})
    .then(() => ask('GET', '/api/settings'))
    .then((settings) => {
      hideKeyNotice();
      show(settings);
    }, (error) => {
      if (error instanceof KeyMissing) showKeyNotice(error.language);
      else problem.textContent = words.unreachable + error.message;
    });
}
showSettings();
whenKeyTaken(showSettings);
