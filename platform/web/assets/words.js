// What the page itself says (the date editor, the camera's place, the location question, the line under the
// device) speaks the device's language, as the system's own screens do; the application's texts come from
// the application. Days are typed and read as the device's region writes them.

const PAGE_WORDS = {
  en: {
    pageTitle: 'Screen',
    date: 'Date', time: 'Time', cancel: 'Cancel', done: 'Done', notADay: 'Type the date like this: %@',
    startingCamera: 'Starting the camera…', shutterPicksFile: 'The shutter picks a picture file',
    savedToFiles: 'Saved to Files: “%@” in the application’s Documents folder.', mailOutbox: 'Mail outbox:',
    appleID: 'Sign in with Apple: your Apple ID (e-mail address)',
    phoneStatus: 'Phone · %@ × %@ points', tabletStatus: 'Tablet · %@ × %@ points',
    nothingOnScreen: 'Nothing is on screen. Open a scene from', listOfScenes: 'the list of scenes',
    notAnswering: 'The application is not answering; reconnecting…', inputFailed: 'The last input failed: %@',
    keyMissing: 'This page has not shown the application’s key: open the address the application printed when it started.',
    appleIDNotTaken: 'The Apple ID was not taken: %@',
    cameraUnusable: 'The camera cannot be used (%@); the shutter picks a picture file instead.',
    pictureNotTaken: 'The picture was not taken: %@', scrollingFailed: 'Scrolling failed: %@',
    zoomingFailed: 'Zooming failed: %@', mapNotMoved: 'The map did not move: %@',
    noPosition: 'The browser gives no position: %@',
    messageNotSaved: 'The message was not saved: %@',
    pageToOpen: 'The application opens a page; tap to open it:',
    copyKept: 'Copied text is kept by the application; the browser did not take it.',
    pictureNotJPEG: 'the picture is not a JPEG image', pictureDamaged: 'the picture is damaged or cut off',
    pictureTooManyPixels: 'the picture has %@ megapixels; the camera takes at most %@',
    pictureTooManyScans: 'the picture is written in more than %@ scans and would take too long to decode',
    pictureTooLarge: 'the picture is too large',
    mailNotSent: 'The mail was not sent (%@). It waits in the outbox for the next try.',
    mailNotSentLogin: 'The mail was not sent: the mail server did not accept the user name or password. It waits in the outbox for the next try.',
    mailNotSentRefused: 'The mail was not sent: the mail server refused it (reply %@). It waits in the outbox for the next try.',
    mailNotSentCertificate: 'The mail was not sent: this device does not trust the mail server’s certificate. It waits in the outbox for the next try.',
    mailNotSentInsecure: 'The mail was not sent: the mail server offers no secure connection for the password. It waits in the outbox for the next try.',
    mailNotSentUnreachable: 'The mail was not sent: the mail server cannot be reached. It waits in the outbox for the next try.',
    mailNotSentSecureRefused: 'The mail was not sent: the mail server offers a secure connection but did not start it (reply %@). It waits in the outbox for the next try.',
    mailNotSentAddress: 'The mail was not sent: the mail server does not take the address %@, whose part before the @ is not plain ASCII. It waits in the outbox for the next try.',
  },
  de: {
    pageTitle: 'Bildschirm',
    date: 'Datum', time: 'Uhrzeit', cancel: 'Abbrechen', done: 'Fertig', notADay: 'Gib das Datum so ein: %@',
    startingCamera: 'Kamera wird gestartet …', shutterPicksFile: 'Der Auslöser wählt eine Bilddatei',
    savedToFiles: 'In Dateien gesichert: „%@“ im Ordner „Dokumente“ der App.', mailOutbox: 'Postausgang:',
    appleID: 'Mit Apple anmelden: deine Apple-ID (E-Mail-Adresse)',
    phoneStatus: 'Telefon · %@ × %@ Punkte', tabletStatus: 'Tablet · %@ × %@ Punkte',
    nothingOnScreen: 'Nichts auf dem Bildschirm. Öffne eine Szene aus', listOfScenes: 'der Liste der Szenen',
    notAnswering: 'Die App antwortet nicht; neue Verbindung wird aufgebaut …',
    keyMissing: 'Diese Seite hat den Schlüssel der App nicht gezeigt: Öffnen Sie die Adresse, die die App beim Start ausgegeben hat.',
    inputFailed: 'Die letzte Eingabe ist fehlgeschlagen: %@',
    appleIDNotTaken: 'Die Apple-ID wurde nicht übernommen: %@',
    cameraUnusable: 'Die Kamera kann nicht verwendet werden (%@); der Auslöser wählt stattdessen eine Bilddatei.',
    pictureNotTaken: 'Das Foto wurde nicht übernommen: %@', scrollingFailed: 'Scrollen fehlgeschlagen: %@',
    zoomingFailed: 'Zoomen fehlgeschlagen: %@', mapNotMoved: 'Die Karte wurde nicht bewegt: %@',
    noPosition: 'Der Browser nennt keinen Standort: %@',
    messageNotSaved: 'Die Nachricht wurde nicht gesichert: %@',
    pageToOpen: 'Die App öffnet eine Seite; zum Öffnen tippen:',
    copyKept: 'Die App behält den kopierten Text; der Browser hat ihn nicht übernommen.',
    pictureNotJPEG: 'das Bild ist kein JPEG-Bild', pictureDamaged: 'das Bild ist beschädigt oder abgeschnitten',
    pictureTooManyPixels: 'das Bild hat %@ Megapixel; die Kamera nimmt höchstens %@',
    pictureTooManyScans: 'das Bild ist in mehr als %@ Durchgängen gespeichert und bräuchte zu lange zum Dekodieren',
    pictureTooLarge: 'das Bild ist zu groß',
    mailNotSent: 'Die E-Mail wurde nicht gesendet (%@). Sie wartet im Postausgang auf den nächsten Versuch.',
    mailNotSentLogin: 'Die E-Mail wurde nicht gesendet: Der Mailserver hat Benutzername oder Passwort nicht angenommen. Sie wartet im Postausgang auf den nächsten Versuch.',
    mailNotSentRefused: 'Die E-Mail wurde nicht gesendet: Der Mailserver hat sie abgelehnt (Antwort %@). Sie wartet im Postausgang auf den nächsten Versuch.',
    mailNotSentCertificate: 'Die E-Mail wurde nicht gesendet: Dieses Gerät vertraut dem Zertifikat des Mailservers nicht. Sie wartet im Postausgang auf den nächsten Versuch.',
    mailNotSentInsecure: 'Die E-Mail wurde nicht gesendet: Der Mailserver bietet keine sichere Verbindung für das Passwort. Sie wartet im Postausgang auf den nächsten Versuch.',
    mailNotSentUnreachable: 'Die E-Mail wurde nicht gesendet: Der Mailserver ist nicht erreichbar. Sie wartet im Postausgang auf den nächsten Versuch.',
    mailNotSentSecureRefused: 'Die E-Mail wurde nicht gesendet: Der Mailserver bietet eine sichere Verbindung an, hat sie aber nicht aufgebaut (Antwort %@). Sie wartet im Postausgang auf den nächsten Versuch.',
    mailNotSentAddress: 'Die E-Mail wurde nicht gesendet: Der Mailserver nimmt die Adresse %@ nicht an, deren Teil vor dem @ nicht nur aus ASCII-Zeichen besteht. Sie wartet im Postausgang auf den nächsten Versuch.',
  },
};
let pageWords = PAGE_WORDS.en;
let locale = 'en-US';

// The page's words `name`, each %@ filled in turn by the next of `fillings`.
export function pageWord(name, ...fillings) {
  let next = 0;
  return pageWords[name].replace(/%@/g, () => String(fillings[next++] ?? ''));
}

// Whether the page has words of that name (a reason the host names for the person to read).
export function hasPageWord(name) {
  return Object.hasOwn(pageWords, name ?? '');
}

// The device's language and region ("de-DE"), as the page's words and numbers follow them.
export function deviceLocale() {
  return locale;
}

// The device's language and region, from each screen: the page's words, its language attribute and the
// way it writes days follow them.
export function followDeviceLanguage(screen) {
  const language = screen.language || 'en';
  const wanted = `${language}-${screen.region || 'US'}`;
  const words = PAGE_WORDS[language.split('-')[0]] || PAGE_WORDS.en;
  // The tab's title too (the key's notice, while it shows, keeps a title of its own).
  if (!document.body.dataset.keyNotice && document.title !== words.pageTitle) document.title = words.pageTitle;
  if (wanted === locale && document.documentElement.lang === wanted) return;
  locale = wanted;
  pageWords = words;
  document.documentElement.lang = wanted;
  document.getElementById('date-cancel').textContent = pageWord('cancel');
  document.getElementById('date-done').textContent = pageWord('done');
}

// A day as the region writes it in figures: "17.05.2026" in Germany, "05/17/2026" in the United States.
function regionDayFormat() {
  return new Intl.DateTimeFormat(locale, { day: '2-digit', month: '2-digit', year: 'numeric', timeZone: 'UTC' });
}

export function regionDayText(isoDay) {
  const [year, month, day] = isoDay.split('-').map(Number);
  return regionDayFormat().format(new Date(Date.UTC(year, month - 1, day)));
}

// The day ("2026-05-17") a text written the region's way names; null when it names none ("31.02.2026").
export function isoDayFrom(text) {
  const order = regionDayFormat().formatToParts(new Date(Date.UTC(2026, 4, 17)))
    .filter((part) => part.type !== 'literal').map((part) => part.type);
  const numbers = text.trim().split(/\D+/).filter(Boolean).map(Number);
  if (numbers.length !== 3) return null;
  const named = Object.fromEntries(order.map((type, index) => [type, numbers[index]]));
  if (named.year < 100) named.year += 2000;
  const date = new Date(Date.UTC(named.year, named.month - 1, named.day));
  if (date.getUTCFullYear() !== named.year || date.getUTCMonth() !== named.month - 1 ||
      date.getUTCDate() !== named.day) {
    return null;
  }
  return date.toISOString().slice(0, 10);
}
