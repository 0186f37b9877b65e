// The person's camera lends the application its pictures: the live picture is shown in the camera
// preview, and a picture the application asks for is taken from it (or picked as a file when there is
// no camera) and sent to the host.
import { hostRun, showAgain } from './host.js';
import { keyedFetch } from './key.js';
import { setFault } from './status.js';
import { hasPageWord, pageWord } from './words.js';

const camera = { stream: null, starting: false, failed: false, video: document.createElement('video'),
                 answered: null };
camera.video.muted = true;
camera.video.playsInline = true;
camera.video.className = 'camera-video';
// A video taken out of the page stops (also one moved to a new drawing of the preview): the camera shown
// again goes on live, or its shutter would take the picture it showed last.
export function playCameraAgain() {
  if (camera.stream && camera.video.paused) camera.video.play().catch(() => {});
}
camera.video.addEventListener('pause', () => {
  if (camera.video.isConnected) playCameraAgain();
});

// The rear camera ("environment") when the device has one, else whichever it has, at the largest picture
// it offers: the device's photos are taken at its camera's full still size.
async function openRearCamera() {
  const rear = { facingMode: { ideal: 'environment' } };
  let stream;
  try {
    stream = await navigator.mediaDevices.getUserMedia({ video: { ...rear, width: { ideal: 4096 }, height: { ideal: 3072 } },
                                                         audio: false });
  } catch (error) {
    if (error.name !== 'OverconstrainedError') throw error;
    stream = await navigator.mediaDevices.getUserMedia({ video: rear, audio: false });
  }
  const [track] = stream.getVideoTracks();
  const largest = track?.getCapabilities?.();
  if (largest?.width?.max && largest?.height?.max) {
    await track.applyConstraints({ ...rear, width: { ideal: largest.width.max }, height: { ideal: largest.height.max } })
      .catch(() => {}); // the size it gave stays
  }
  return stream;
}

// Starts the camera the first time a preview wants it; the screen is drawn again once it runs.
export async function startCamera() {
  if (camera.stream || camera.starting || camera.failed) return;
  camera.starting = true;
  try {
    camera.stream = await openRearCamera();
    camera.video.srcObject = camera.stream;
    await camera.video.play();
    showAgain();
  } catch (error) {
    camera.failed = true;
    setFault(pageWord('cameraUnusable', error.message));
  }
  camera.starting = false;
}

function pictureFromCamera() {
  const canvas = document.createElement('canvas');
  canvas.width = camera.video.videoWidth;
  canvas.height = camera.video.videoHeight;
  canvas.getContext('2d').drawImage(camera.video, 0, 0);
  return new Promise((resolve) => canvas.toBlob(resolve, 'image/jpeg', 0.9));
}

function pictureFromFile() {
  return new Promise((resolve) => {
    const input = document.createElement('input');
    input.type = 'file';
    input.accept = 'image/jpeg';
    input.addEventListener('change', () => resolve(input.files[0] || null));
    input.addEventListener('cancel', () => resolve(null));
    input.click();
  });
}

// Answers the application's request for a picture (once each, by the run of the host that asked).
export async function answerPictureRequest(request) {
  if (camera.instance !== hostRun()) Object.assign(camera, { instance: hostRun(), answered: null });
  if (!request || request.id === camera.answered) return;
  camera.answered = request.id;
  const fromCamera = !request.filePicker && camera.stream && camera.video.videoWidth > 0;
  const picture = fromCamera ? await pictureFromCamera() : await pictureFromFile();
  const address = '/api/camera/picture?request=' + encodeURIComponent(request.id);
  const answerWith = (body, cancel) => keyedFetch(address + (cancel ? '&cancel' : ''),
    { method: 'POST', headers: { 'Content-Type': 'image/jpeg' }, body });
  try {
    const response = await answerWith(picture || '', !picture);
    if (!response.ok) {
      const answer = await response.json().catch(() => ({}));
      // The host names the reason the person reads, to be said in the device's language.
      const reason = hasPageWord(answer.reason) ? pageWord(answer.reason, ...(answer.fillings || [])) : null;
      throw new Error(reason || answer.error || response.statusText);
    }
  } catch (error) {
    setFault(pageWord('pictureNotTaken', error.message));
    // The camera waits no longer, so its shutter takes the next picture.
    answerWith('', true).catch(() => {});
  }
}

// The live video for a camera preview, or null while the camera is not running.
export function liveCameraVideo() {
  return camera.stream ? camera.video : null;
}
