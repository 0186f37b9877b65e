// The mail composer in a real browser: a host with a test scene mails a stored assessment as the library
// and the plot table will; the test fills in a recipient, sends, and saves the message the outbox then
// holds through the page's outbox link, checking its subject and CSV attachment; on a device whose account
// sends through the local mail receiver (tools/mail_receiver) the message arrives in the receiver's folder;
// an address beyond ASCII before the @ goes to no server that lacks SMTPUTF8, and the line under the device
// says so; recipients of which part is no address are told in an alert and the message stays; on a device without
// a mail account the alert that replaces the composer closes with its OK button. A
// screenshot per step.
//
//   node mail_composer_test.mjs --host <mail_e2e_host> --screenshots <folder>
//
// It never sleeps: every wait is for a selector, a condition or a download, bounded by a time-out.

import { readFileSync, writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

import { browserTest, byId, deviceOf, freshFolder, idiomOf, inDeviceLanguage, page, PHONE_VIEWPORT, runInBrowser,
  startHost, startProgram, stopHost, TABLET_VIEWPORT } from './harness.mjs';

const MAIL_RECEIVER = join(dirname(fileURLToPath(import.meta.url)), '../../tools/mail_receiver/received_mail.py');
const RECEIVER_WAIT_MS = 30_000;

const { options, steps, shoot } = browserTest({ host: 'mail_e2e_host' });
const textIs = (selector, text) =>
  page.waitForFunction(([s, t]) => document.querySelector(s)?.textContent === t, [selector, text]);

async function typeRecipient(recipients = 'office@example.org') {
    await page.click(byId('mail.to'));
    await page.waitForFunction(
      (selector) => document.body.dataset.firstResponder === document.querySelector(selector)?.dataset.id,
      byId('mail.to'));
    await page.keyboard.type(recipients);
    await textIs(byId('mail.to'), recipients);
}

// On the page of the host `started`: the test scene's mail, to the typed recipient, sent.
async function sendFrom(started) {
  await page.goto(started.address);
  await page.click(byId('sendMail'));
  await page.waitForSelector(byId('mail.composer'), { state: 'visible' });
  await typeRecipient();
  await page.click(byId('mail.send'));
  await page.waitForSelector(byId('mail.composer'), { state: 'detached' });
}

// Resolves with the match once `started` has printed a text matching `pattern`, bounded in time.
function printed(started, pattern) {
  return new Promise((resolve, reject) => {
    const look = () => {
      const match = started.output().match(pattern);
      if (!match) return;
      clearTimeout(limit);
      started.child.stdout.off('data', look);
      resolve(match);
    };
    const limit = setTimeout(() => {
      started.child.stdout.off('data', look);
      reject(new Error(`no ${pattern} within ${RECEIVER_WAIT_MS / 1000} s:\n${started.output()}`));
    }, RECEIVER_WAIT_MS);
    started.child.stdout.on('data', look);
    look();
  });
}

const hosts = [];
await runInBrowser(async () => {
  // A device with a mail account but no outgoing server: sent mail waits in the outbox.
  const home = freshFolder('ftq-mail-home-');
  writeFileSync(join(home, 'device.json'),
    JSON.stringify({ mailAccount: { address: 'field.tester@example.org', name: 'Field Tester' } }));
  const host = await startHost(options.host, ['--scene', 'MailTest:MailTest'], { home });
  hosts.push(host);

  await steps.run('the test scene offers to mail its assessment', async () => {
    await page.goto(host.address);
    await page.waitForSelector(byId('sendMail'));
    await shoot('01-scene.png');
  });

  await steps.run('E-mail opens the composer with subject, body and the CSV attachment', async () => {
    await page.click(byId('sendMail'));
    await page.waitForSelector(byId('mail.composer'), { state: 'visible' });
    await textIs(byId('mail.subject'), 'FTQ Assessment');
    await textIs(byId('mail.body'), 'Sending e-mail by FTQ App!');
    const attachment = await page.textContent(byId('mail.attachment.0'));
    if (!/T7_Ass 2_14DAA_\d{8}\.csv/.test(attachment)) throw new Error(`the attachment reads "${attachment}"`);
    await shoot('02-composer.png');
  });

  await steps.run('a typed recipient enables Send', async () => {
    await typeRecipient();
    await shoot('03-recipient.png');
  });

  await steps.run('Cancel asks what becomes of the draft; its own Cancel goes back to the message', async () => {
    await page.click(byId('mail.cancel'));
    await page.waitForSelector(byId('alert'), { state: 'visible' });
    await page.waitForSelector(`${byId('alert')} [data-kind="button"]:has-text("Delete Draft")`);
    await page.waitForSelector(`${byId('alert')} [data-kind="button"]:has-text("Save Draft")`);
    await shoot('04-cancel-sheet.png');
    await page.click(`${byId('alert')} [data-kind="button"]:has-text("Cancel")`);
    await page.waitForSelector(byId('alert'), { state: 'detached' });
    await textIs(byId('mail.to'), 'office@example.org');
  });

  let outboxName;
  await steps.run('Send closes the composer and the message waits in the outbox', async () => {
    await page.click(byId('mail.send'));
    await page.waitForSelector(byId('mail.composer'), { state: 'detached' });
    await page.waitForSelector('#outbox a', { state: 'visible' });
    outboxName = await page.textContent('#outbox a');
    await shoot('05-outbox.png');
  });

  await steps.run('the page saves the outbox message, with the assessment as its CSV attachment', async () => {
    const [download] = await Promise.all([page.waitForEvent('download'), page.click('#outbox a')]);
    if (download.suggestedFilename() !== outboxName) throw new Error(`saved as ${download.suggestedFilename()}`);
    const message = readFileSync(await download.path(), 'latin1');
    for (const header of ['From: Field Tester <field.tester@example.org>', 'To: office@example.org',
      'Subject: FTQ Assessment', 'Content-Type: multipart/mixed']) {
      if (!message.includes(header)) throw new Error(`no "${header}" in\n${message}`);
    }
    const attachment = message.match(/Content-Type: application\/csv[\s\S]*?\r\n\r\n([A-Za-z0-9+/=\r\n]+)/);
    if (!attachment) throw new Error(`no CSV attachment in\n${message}`);
    const csv = Buffer.from(attachment[1].replace(/\s/g, ''), 'base64').toString('utf8');
    if (!csv.startsWith('sep=|\nTITLE| T7_ASS2_14DAA\n')) throw new Error(`the CSV begins\n${csv.slice(0, 200)}`);
    if (!csv.includes('\n101|1 |1| 12.5| 3| \n')) throw new Error(`the CSV body is\n${csv}`);
  });

  await steps.run('the host ends cleanly', async () => {
    hosts.splice(hosts.indexOf(host), 1);
    await stopHost(host);
  });

  await steps.run('through the local mail receiver, Send delivers the message with its CSV into its folder', async () => {
    const folder = freshFolder('ftq-mail-received-');
    const receiver = await startProgram('/usr/bin/python3', [MAIL_RECEIVER, '--port', '0', '--dir', folder],
      { ready: /mail receiver listening on (smtp:\/\/\S+)/ });
    hosts.push(receiver);
    const sendingHome = freshFolder('ftq-mail-sending-home-');
    writeFileSync(join(sendingHome, 'device.json'), JSON.stringify({ mailAccount: {
      address: 'field.tester@example.org', name: 'Field Tester', outgoingServer: receiver.found[1] } }));
    const sending = await startHost(options.host, ['--scene', 'MailTest:MailTest'], { home: sendingHome });
    hosts.push(sending);
    await sendFrom(sending);
    const [, saved] = await printed(receiver, /"saved": "([^"]+)"/);
    const message = readFileSync(saved, 'latin1');
    for (const header of ['From: Field Tester <field.tester@example.org>', 'To: office@example.org',
      'Subject: FTQ Assessment', 'Content-Type: application/csv']) {
      if (!message.includes(header)) throw new Error(`no "${header}" in the received\n${message}`);
    }
    await shoot('06-delivered.png');
    for (const started of [sending, receiver]) {
      hosts.splice(hosts.indexOf(started), 1);
      await stopHost(started);
    }
  });

  await steps.run('a mail the server does not take is said under the device, in its language, and goes at the next try', async () => {
    const folder = freshFolder('ftq-mail-refused-');
    const receiver = await startProgram('/usr/bin/python3',
      [MAIL_RECEIVER, '--port', '0', '--dir', folder, '--login', 'tester:secret'],
      { ready: /mail receiver listening on (smtp:\/\/\S+)/ });
    hosts.push(receiver);
    const account = (password) => ({ address: 'field.tester@example.org', name: 'Field Tester',
      outgoingServer: receiver.found[1], user: 'tester', password });
    let phoneHome;
    for (const walk of ['phone', 'pad', 'phone-de', 'pad-en']) {
      await page.setViewportSize(idiomOf(walk) === 'pad' ? TABLET_VIEWPORT : PHONE_VIEWPORT);
      const home = freshFolder(`ftq-mail-refused-${walk}-`);
      if (walk === 'phone') phoneHome = home;
      writeFileSync(join(home, 'device.json'), JSON.stringify({ ...deviceOf(walk), mailAccount: account('wrong') }));
      const started = await startHost(options.host, ['--scene', 'MailTest:MailTest'], { home });
      hosts.push(started);
      await sendFrom(started);
      await textIs('#moment', inDeviceLanguage(walk,
        'The mail was not sent: the mail server did not accept the user name or password. It waits in the outbox for the next try.',
        'Die E-Mail wurde nicht gesendet: Der Mailserver hat Benutzername oder Passwort nicht angenommen. Sie wartet im Postausgang auf den nächsten Versuch.'));
      await page.waitForFunction(() => document.querySelectorAll('#outbox a').length === 1);
      await shoot(`07-${walk}-not-sent.png`);
      hosts.splice(hosts.indexOf(started), 1);
      await stopHost(started);
    }
    // The password put right: the next mail takes the one that waited along.
    await page.setViewportSize(PHONE_VIEWPORT);
    writeFileSync(join(phoneHome, 'device.json'), JSON.stringify({ ...deviceOf('phone'), mailAccount: account('secret') }));
    const mended = await startHost(options.host, ['--scene', 'MailTest:MailTest'], { home: phoneHome });
    hosts.push(mended);
    await sendFrom(mended);
    await printed(receiver, /"saved"[\s\S]*"saved"/);
    await page.waitForFunction(() => document.querySelectorAll('#outbox a').length === 0);
    await shoot('08-sent-at-the-next-try.png');
    for (const started of [mended, receiver]) {
      hosts.splice(hosts.indexOf(started), 1);
      await stopHost(started);
    }
  });

  await steps.run('an address whose name before the @ is beyond ASCII is not sent to a server without SMTPUTF8, and that is said', async () => {
    // The local receiver offers no SMTPUTF8.
    const receiver = await startProgram('/usr/bin/python3',
      [MAIL_RECEIVER, '--port', '0', '--dir', freshFolder('ftq-mail-utf8-')],
      { ready: /mail receiver listening on (smtp:\/\/\S+)/ });
    hosts.push(receiver);
    for (const walk of ['phone', 'pad', 'phone-de', 'pad-en']) {
      await page.setViewportSize(idiomOf(walk) === 'pad' ? TABLET_VIEWPORT : PHONE_VIEWPORT);
      const home = freshFolder(`ftq-mail-utf8-${walk}-`);
      writeFileSync(join(home, 'device.json'), JSON.stringify({ ...deviceOf(walk),
        mailAccount: { address: 'field.tester@example.org', name: 'Field Tester', outgoingServer: receiver.found[1] } }));
      const started = await startHost(options.host, ['--scene', 'MailTest:MailTest'], { home });
      hosts.push(started);
      await page.goto(started.address);
      await page.click(byId('sendMail'));
      await page.waitForSelector(byId('mail.composer'), { state: 'visible' });
      await typeRecipient('j\u00F6rg@example.org');
      await page.click(byId('mail.send'));
      await page.waitForSelector(byId('mail.composer'), { state: 'detached' });
      await textIs('#moment', inDeviceLanguage(walk,
        'The mail was not sent: the mail server does not take the address j\u00F6rg@example.org, whose part before the @ is not plain ASCII. It waits in the outbox for the next try.',
        'Die E-Mail wurde nicht gesendet: Der Mailserver nimmt die Adresse j\u00F6rg@example.org nicht an, deren Teil vor dem @ nicht nur aus ASCII-Zeichen besteht. Sie wartet im Postausgang auf den n\u00E4chsten Versuch.'));
      await page.waitForFunction(() => document.querySelectorAll('#outbox a').length === 1);
      await shoot(`08b-${walk}-address-beyond-ascii.png`);
      hosts.splice(hosts.indexOf(started), 1);
      await stopHost(started);
    }
    if (receiver.output().includes('"saved"')) throw new Error('the receiver took the message');
    hosts.splice(hosts.indexOf(receiver), 1);
    await stopHost(receiver);
    await page.setViewportSize(PHONE_VIEWPORT);
  });

  await steps.run('recipients of which part is no address are told, in the device\'s language; the message stays', async () => {
    for (const walk of ['phone', 'pad', 'phone-de', 'pad-en']) {
      await page.setViewportSize(idiomOf(walk) === 'pad' ? TABLET_VIEWPORT : PHONE_VIEWPORT);
      const home = freshFolder(`ftq-mail-unread-${walk}-`);
      writeFileSync(join(home, 'device.json'), JSON.stringify({ ...deviceOf(walk),
        mailAccount: { address: 'field.tester@example.org', name: 'Field Tester' } }));
      const started = await startHost(options.host, ['--scene', 'MailTest:MailTest'], { home });
      hosts.push(started);
      await page.goto(started.address);
      await page.click(byId('sendMail'));
      await page.waitForSelector(byId('mail.composer'), { state: 'visible' });
      await typeRecipient('office@example.org, Anna Feld');
      await page.click(byId('mail.send'));
      await page.waitForSelector(byId('alert'), { state: 'visible' });
      await textIs(byId('alert.title'), inDeviceLanguage(walk,
        'Not every recipient in \u201CTo:\u201D is an e-mail address. The message was not sent.',
        'Nicht jeder Empf\u00E4nger unter \u201EAn:\u201C ist eine E-Mail-Adresse. Die E-Mail wurde nicht gesendet.'));
      await shoot(`09-${walk}-recipient-no-address.png`);
      await page.click(`${byId('alert')} [data-kind="button"]:has-text("OK")`);
      await page.waitForSelector(byId('alert'), { state: 'detached' });
      await textIs(byId('mail.to'), 'office@example.org, Anna Feld');
      if ((await page.$('#outbox a')) !== null) throw new Error('the message went to fewer people');
      hosts.splice(hosts.indexOf(started), 1);
      await stopHost(started);
    }
    await page.setViewportSize(PHONE_VIEWPORT);
  });

  await steps.run('without a mail account an alert with an OK button replaces the composer', async () => {
    const withoutAccount = await startHost(options.host, ['--scene', 'MailTest:MailTest']);
    hosts.push(withoutAccount);
    await page.goto(withoutAccount.address);
    await page.click(byId('sendMail'));
    await page.waitForSelector(byId('alert'), { state: 'visible' });
    await textIs(byId('alert.title'), 'Could Not Send Email');
    if ((await page.$(byId('mail.composer'))) !== null) throw new Error('the composer is shown as well');
    await shoot('10-no-account-alert.png');
    await page.click(`${byId('alert')} [data-kind="button"]:has-text("OK")`);
    await page.waitForSelector(byId('alert'), { state: 'detached' });
    if ((await page.$('#outbox a')) !== null) throw new Error('something waits in the outbox');
    hosts.splice(hosts.indexOf(withoutAccount), 1);
    await stopHost(withoutAccount);
  });
}, { hosts });
