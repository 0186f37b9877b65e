// The list of scenes (dev.html): each storyboard's scenes, one shown as the only screen by a click.
import { hideKeyNotice, KeyMissing, keyedFetch, showKeyNotice, whenKeyTaken } from '/key.js';

const list = document.getElementById('storyboards');
const message = document.getElementById('message');

async function open(scene) {
  const response = await keyedFetch('/api/scene', {
    method: 'POST', headers: { 'Content-Type': 'application/json' }, body: JSON.stringify({ scene }),
  });
  if (response.ok) {
    location.href = '/';
  } else {
    message.textContent = (await response.json()).error;
  }
}

async function load() {
  const response = await keyedFetch('/api/scenes');
  if (!response.ok) throw new Error((await response.json().catch(() => ({}))).error || response.statusText);
  const storyboards = await response.json();
  list.replaceChildren();
  if (storyboards.length === 0) list.textContent = 'There are no storyboards.';
  for (const storyboard of storyboards) {
    const heading = document.createElement('h2');
    heading.textContent = storyboard.storyboard;
    const items = document.createElement('ul');
    for (const scene of storyboard.scenes) {
      const button = document.createElement('button');
      const reference = `${storyboard.storyboard}:${scene.identifier}`;
      button.dataset.scene = reference;
      button.append(scene.identifier);
      const kind = document.createElement('small');
      kind.textContent = scene.class;
      button.append(kind);
      button.addEventListener('click', () => open(reference).catch((error) => {
        if (error instanceof KeyMissing) showKeyNotice(error.language);
        else message.textContent = error.message;
      }));
      const item = document.createElement('li');
      item.append(button);
      items.append(item);
    }
    list.append(heading, items);
    if (storyboard.error) {
      const error = document.createElement('p');
      error.className = 'error';
      error.textContent = storyboard.error;
      list.append(error);
    }
  }
}
function showScenes() {
  load().then(hideKeyNotice, (error) => {
    if (error instanceof KeyMissing) showKeyNotice(error.language);
    else list.textContent = 'The scenes cannot be read: ' + error.message;
  });
}
showScenes();
whenKeyTaken(showScenes);
