// The person's page against another program on this machine that holds every connection it can: how long a
// new connection of the page (showing its key) waits for its answer while that program keeps thousands of
// keep-alive connections open without the key, each asking for a page file every few seconds and opening
// again at once when the host closes it.
//
//   node bench/held_connections.mjs --host build/tests/e2e/plot_table_host [--connections 4200]
//                                   [--interval 3000] [--samples 40]
//
// The holding process also serves the tap bench's flood (bench/tap_latency.mjs --flood): with --pipeline N
// each connection keeps N requests for --path on its way, sending one more as each answer comes.
//
// Floor: the same new connection's answer with nothing held, measured first in the same run.
//
// Prints the new connection's time to its answer (p50, p95, max) with nothing held, then while the other
// process holds its connections, with how many of them were open at the time, and the machine's load. The
// holding process is a second node process (the same script with --hold), as another program would be; it
// sends only to this machine's loopback address and ends by itself after a bounded time.

import { spawn } from 'node:child_process';
import net from 'node:net';
import { cpus, loadavg } from 'node:os';
import { fileURLToPath } from 'node:url';
import { parseArgs } from 'node:util';

const { values: options } = parseArgs({
  options: {
    host: { type: 'string' },
    connections: { type: 'string', default: '4200' },
    interval: { type: 'string', default: '3000' },
    samples: { type: 'string', default: '40' },
    hold: { type: 'string' }, // the holding process: the port to hold
    seconds: { type: 'string', default: '120' },
    path: { type: 'string', default: '/screen.css' }, // what the holding process asks for
    pipeline: { type: 'string', default: '0' }, // requests each of its connections keeps on the way
  },
});

const CONNECTIONS = Number(options.connections);
const INTERVAL_MS = Number(options.interval);
const SAMPLES = Number(options.samples);
const SAMPLE_LIMIT_MS = 10_000;
const SAMPLE_PAUSE_MS = 250;

// ----- The holding process -----

// Keeps CONNECTIONS connections open to the port for at most --seconds: each asks for --path at once and
// every INTERVAL_MS (or, with --pipeline N, keeps N requests on the way, one more as each answer comes), and
// opens again at once when the host has closed it. Says how many are open each second ("open N") and, when
// pipelining, how many answers came in that second ("answers N").
function hold(port) {
  const endAt = Date.now() + Number(options.seconds) * 1000;
  const request = `GET ${options.path} HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n`;
  const pipeline = Number(options.pipeline);
  let open = 0;
  let answers = 0;
  const holder = () => {
    let socket = null;
    const connect = () => {
      if (Date.now() >= endAt) return;
      const opened = net.connect(port, '127.0.0.1');
      let connected = false;
      socket = opened;
      opened.on('connect', () => {
        connected = true;
        ++open;
        opened.write(pipeline > 0 ? request.repeat(pipeline) : request);
      });
      // Answers counted by their status lines: a status line split between two reads is missed, and its
      // request not sent again (a flood a little thinner, never thicker).
      opened.on('data', (bytes) => {
        if (pipeline === 0) return;
        const came = bytes.toString('latin1').split('HTTP/1.1 ').length - 1;
        answers += came;
        if (came > 0 && Date.now() < endAt) opened.write(request.repeat(came));
      });
      opened.on('error', () => {});
      opened.on('close', () => {
        if (connected) --open;
        socket = null;
        connect();
      });
    };
    const turn = () => {
      if (Date.now() >= endAt) return;
      if (pipeline > 0) {
        if (!socket) connect();
        return;
      }
      if (!socket) connect();
      else if (!socket.connecting) socket.write(request);
      setTimeout(turn, INTERVAL_MS);
    };
    setTimeout(turn, Math.random() * INTERVAL_MS);
  };
  for (let i = 0; i < CONNECTIONS; ++i) holder();
  const telling = setInterval(() => {
    console.log(pipeline > 0 ? `open ${open} answers ${answers}` : `open ${open}`);
    answers = 0;
  }, 1000);
  setTimeout(() => {
    clearInterval(telling);
    process.exit(0);
  }, endAt - Date.now() + 1000);
}

// ----- The measurement -----

// The time from connecting to the first bytes of the answer to a request for the screen showing the page's
// key, on a new connection; null when none came within SAMPLE_LIMIT_MS.
function newConnectionAnswer(port, key) {
  return new Promise((resolve) => {
    const start = performance.now();
    const socket = net.connect(port, '127.0.0.1');
    const limit = setTimeout(() => {
      socket.destroy();
      resolve(null);
    }, SAMPLE_LIMIT_MS);
    socket.on('connect', () => socket.write(
      `GET /api/screen HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer ${key}\r\nConnection: close\r\n\r\n`));
    socket.once('data', (bytes) => {
      clearTimeout(limit);
      socket.destroy();
      resolve(bytes.toString().startsWith('HTTP/1.1 200') ? performance.now() - start : null);
    });
    socket.on('error', () => {
      clearTimeout(limit);
      resolve(null);
    });
  });
}

const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

function percentile(sorted, share) {
  return sorted[Math.min(sorted.length - 1, Math.ceil(share * sorted.length) - 1)];
}

async function sample(name, host, heldNow = () => '') {
  const times = [];
  let missed = 0;
  for (let i = 0; i < SAMPLES; ++i) {
    const time = await newConnectionAnswer(host.port, host.token);
    if (time === null) ++missed;
    // A connection that got no answer counts as the longest wait.
    times.push(time ?? SAMPLE_LIMIT_MS);
    await pause(SAMPLE_PAUSE_MS);
  }
  times.sort((a, b) => a - b);
  const format = (value) => value.toFixed(1).padStart(7);
  console.log(`${name.padEnd(22)} n=${SAMPLES} p50 ${format(percentile(times, 0.5))} ms  p95 ` +
              `${format(percentile(times, 0.95))} ms  max ${format(times.at(-1))} ms  without answer ${missed}` +
              `${heldNow()}`);
}

async function measure() {
  if (!options.host) {
    console.error('usage: node bench/held_connections.mjs --host <plot_table_host> [--connections N] ' +
                  '[--interval MS] [--samples N]');
    process.exit(2);
  }
  const { freshFolder, removeFreshFolders, startHost, stopHost } = await import('../tests/e2e/harness.mjs');
  const host = await startHost(options.host, ['--seed', '3x2'], { home: freshFolder('ftq-held-connections-') });
  let holder;
  try {
    await sample('nothing held', host);
    // Another program, with a limit of open files that lets it hold them all.
    const script = fileURLToPath(import.meta.url);
    holder = spawn('/bin/sh', ['-c', `ulimit -n ${CONNECTIONS + 1024} && exec "$0" "$@"`, process.execPath, script,
                               '--hold', String(host.port), '--connections', String(CONNECTIONS),
                               '--interval', String(INTERVAL_MS), '--seconds', '120'],
                   { stdio: ['ignore', 'pipe', 'inherit'] });
    let open = 0;
    holder.stdout.setEncoding('utf8');
    holder.stdout.on('data', (text) => {
      const last = [...text.matchAll(/open (\d+)/g)].at(-1);
      if (last) open = Number(last[1]);
    });
    // Until the holder has had a few turns of asking, however many it keeps open.
    await pause(3 * INTERVAL_MS);
    await sample(`${CONNECTIONS} held`, host, () => `  (the other process had ${open} open)`);
    const load = loadavg()[0].toFixed(1);
    console.log(`load ${load} on ${cpus().length} cores`);
  } finally {
    holder?.kill('SIGTERM');
    await stopHost(host);
    removeFreshFolders();
  }
}

if (options.hold) {
  hold(Number(options.hold));
} else {
  await measure();
}
