// Pages waiting for the next screen, as the browser page asks for it, for the benchmarks that crowd the host.
// A helper, no bench of its own: it measures nothing and has no floor.

import http from 'node:http';

// A page waiting for the next screen as the page asks: again at once after an answer, a second or two later
// when the host crowded it out, a little later after a failure. `answeredOnce` is called after its first
// answer; nothing more is asked once `stopped.value` is true. Its sockets are added to `sockets` while open.
// `host` is a started host (see startHost): its port, and the page's key.
export function waitingPage(host, number, stopped, answeredOnce, sockets = new Set()) {
  const pageName = `bench-waiting-${number}`;
  let version = 0;
  let answered = false;
  const ask = () => {
    if (stopped.value) return;
    const request = http.get({ host: '127.0.0.1', port: host.port, path: `/api/screen?after=${version}`, agent: false,
                               headers: { 'X-Page': pageName, Authorization: `Bearer ${host.token}` } }, (response) => {
      let body = '';
      response.setEncoding('utf8');
      response.on('data', (chunk) => (body += chunk));
      response.on('end', () => {
        if (!answered) {
          answered = true;
          answeredOnce();
        }
        let pause = 0;
        try {
          const answer = JSON.parse(body);
          version = answer.version ?? version;
          if (answer.crowdedOut) pause = 1000 * (1 + Math.random());
        } catch {
          pause = 1000;
        }
        setTimeout(ask, pause);
      });
    });
    request.on('socket', (socket) => {
      sockets.add(socket);
      socket.on('close', () => sockets.delete(socket));
    });
    request.on('error', () => setTimeout(ask, 1000));
  };
  ask();
}
