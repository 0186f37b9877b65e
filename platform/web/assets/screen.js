// The page of the browser host: follows the application's live screen from the host and draws each one,
// with the line under the device, the keys' first responder and what the screen asks of the browser.
// Touches, keys and the date editor send the person's inputs from their own modules.
import { followBrowserRequests } from './devices.js';
import { draw } from './drawing.js';
import { followTheHost } from './host.js';
import { followFirstResponder } from './keys.js';
import { showStatusOf } from './status.js';
import './touches.js';
import { followDeviceLanguage } from './words.js';

followTheHost((version, screen) => {
  // The page's own words and numbers in what is drawn follow the device's language.
  followDeviceLanguage(screen);
  draw(version, screen);
  showStatusOf(screen);
  followFirstResponder(screen.firstResponder);
  followBrowserRequests(screen.browser);
});
