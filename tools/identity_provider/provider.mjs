// The local identity provider: the certified OpenID provider oidc-provider (npm), set up as the corporate
// provider the application signs in at, on loopback.
//
//   node tools/identity_provider/provider.mjs [--port N] [--tenant ID] [--client ID]... [--key FILE] [--commands]
//                                             [--store-cap N] [--public-origin ORIGIN]
//
// Serves one tenant (the application's own unless --tenant says otherwise) as the corporate provider does:
//   /<tenant>/oauth2/v2.0/authorize, /<tenant>/oauth2/v2.0/token, /<tenant>/discovery/v2.0/keys and
//   /<tenant>/v2.0/.well-known/openid-configuration, issuer http://127.0.0.1:PORT/<tenant>/v2.0.
// The application's client (and each --client) is public (no secret), must use PKCE with S256 and may be sent back only to a
// loopback address. The sign-in page offers three users: a corporate one, an outside one with the
// application's role and an outside one without it; the ID token carries "preferred_username", "name" and
// "roles". A sign-in gets a refresh token, which is rotated at each use.
//
// With --public-origin the provider stands behind a gateway at ORIGIN (http://127.0.0.1:PORT), which passes
// every request on with its Host: the issuer is named from ORIGIN, as the application reaches it there.
//
// Prints "identity provider listening on http://127.0.0.1:PORT" once it listens (--port 0 takes any free
// port). With --commands it reads lines from its standard input, for tests, each answered by one line
// ("ok", or what was asked), and ends when its input ends:
//   users JSON                 the users, as [{"preferred_username", "name", "roles": [...]}, ...]
//   fail-next-token ERROR      the next token request, of any grant, fails with this OAuth error
//   id-token-claims JSON       the next ID token carries these claims in place of the provider's own
//   id-token TEXT              the next ID token is TEXT, whatever it is
//   id-token-unsigned          the next ID token carries the provider's claims unsigned ("alg": "none")
//   revoke-refresh-tokens      every refresh token handed out is forgotten
//   withhold-scope SCOPE       SCOPE is not granted from now on
//   token-requests             how many token requests came so far
//   stored KIND                how many of KIND (Interaction, Session, Grant, ...) the provider holds
//
// What it holds stays bounded, also when another program or another site's page starts sign-ins it never
// finishes: each kind keeps at most --store-cap entries (10,000 unless set), and an entry past its lifetime
// goes. When a kind is full, what expired goes first, then the oldest.
import { generateKeyPairSync, randomBytes } from 'node:crypto';
import { readFileSync, renameSync, writeFileSync } from 'node:fs';
import { createServer } from 'node:http';
import { createInterface } from 'node:readline';
import { parseArgs } from 'node:util';

import { SignJWT, UnsecuredJWT, decodeJwt, importJWK } from 'jose';
import Provider, { interactionPolicy } from 'oidc-provider';

const CLIENT_ID = '0c7a9d3e-2b4f-4a61-8e5d-7f1a2b3c4d5e';
const APPLICATION_TENANT = '5b0e4c8a-1f2d-4e6b-9a37-c1d2e3f4a5b6';
const RESOURCE_SCOPE = 'https://directory.example-idp.test/User.Read';

const { values: options } = parseArgs({
  options: {
    port: { type: 'string', default: '8081' },
    tenant: { type: 'string', default: APPLICATION_TENANT },
    client: { type: 'string', multiple: true, default: [] },
    key: { type: 'string' },
    commands: { type: 'boolean', default: false },
    'store-cap': { type: 'string', default: '10000' },
    'public-origin': { type: 'string' },
  },
});

let users = [
  { preferred_username: 'field.tester@corporate.example', name: 'Field Tester', roles: [] },
  { preferred_username: 'trial.partner@partner-lab.example', name: 'Trial Partner', roles: ['ftqappprod'] },
  { preferred_username: 'visitor@outside.example', name: 'Visitor', roles: [] },
];
const withheldScopes = new Set();
let failNextToken = null;
let nextIdTokenClaims = null;
let nextIdTokenText = null;
let nextIdTokenUnsigned = false;
let tokenRequests = 0;

// What the provider stores (sessions, codes, grants, tokens), in memory, each kind in a map of its own, in
// the order last written.
const STORE_CAP = Math.max(1, Number.parseInt(options['store-cap'], 10) || 10000);
const stored = new Map();

function forgetExpired(entries) {
  const now = Date.now();
  for (const [id, entry] of entries) if (entry.expires < now) entries.delete(id);
}

class MemoryAdapter {
  constructor(kind) {
    this.kind = kind;
    if (!stored.has(kind)) stored.set(kind, new Map());
    this.entries = stored.get(kind);
  }

  async upsert(id, payload, expiresIn) {
    this.entries.delete(id);
    this.entries.set(id, { payload, expires: expiresIn ? Date.now() + expiresIn * 1000 : Infinity });
    if (this.entries.size <= STORE_CAP) return;
    forgetExpired(this.entries);
    for (const oldest of this.entries.keys()) {
      if (this.entries.size <= STORE_CAP) break;
      this.entries.delete(oldest);
    }
  }

  async find(id) {
    const entry = this.entries.get(id);
    if (!entry) return undefined;
    if (entry.expires < Date.now()) {
      this.entries.delete(id);
      return undefined;
    }
    return entry.payload;
  }

  async findByUserCode() { return undefined; }

  async findByUid(uid) {
    for (const [id, entry] of this.entries) if (entry.payload.uid === uid) return this.find(id);
    return undefined;
  }

  async consume(id) {
    const entry = this.entries.get(id);
    if (entry) entry.payload.consumed = Math.floor(Date.now() / 1000);
  }

  async destroy(id) { this.entries.delete(id); }

  async revokeByGrantId(grantId) {
    for (const [id, entry] of this.entries) if (entry.payload.grantId === grantId) this.entries.delete(id);
  }
}

// The signing key: a new one at each start, or the one kept in --key FILE (made there when missing), which
// spares the many short runs of the tests the key's making.
function newSigningKey() {
  const { privateKey } = generateKeyPairSync('rsa', { modulusLength: 2048 });
  return { ...privateKey.export({ format: 'jwk' }), kid: 'local-signing-key', use: 'sig', alg: 'RS256' };
}

function keptSigningKey(file) {
  try {
    return JSON.parse(readFileSync(file, 'utf8'));
  } catch {
    const key = newSigningKey();
    // Whole or not at all, also when several start at once.
    const written = `${file}.${process.pid}`;
    writeFileSync(written, JSON.stringify(key), { mode: 0o600 });
    renameSync(written, file);
    return key;
  }
}

const signingKey = options.key ? keptSigningKey(options.key) : newSigningKey();

const accountOf = (username) => users.find((user) => user.preferred_username === username);

// The corporate provider's prompt select_account beside login and consent; all three are answered by the
// one sign-in page.
const policy = interactionPolicy.base();
policy.add(new interactionPolicy.Prompt({ name: 'select_account', requestable: true }), 0);

function providerFor(issuer) {
  const provider = new Provider(issuer, {
    adapter: MemoryAdapter,
    clients: [CLIENT_ID, ...options.client].map((clientId) => ({
      client_id: clientId,
      application_type: 'native',
      token_endpoint_auth_method: 'none',
      grant_types: ['authorization_code', 'refresh_token'],
      response_types: ['code'],
      redirect_uris: ['http://127.0.0.1/redirect', 'http://127.0.0.1/signin-redirect',
        'http://localhost/redirect', 'http://localhost/signin-redirect'],
    })),
    jwks: { keys: [signingKey] },
    cookies: { keys: [randomBytes(32).toString('base64url')] },
    pkce: { required: () => true },
    scopes: ['openid', 'profile', 'offline_access', RESOURCE_SCOPE],
    claims: { openid: ['sub'], profile: ['name', 'preferred_username', 'roles'] },
    conformIdTokenClaims: false,
    // Refresh tokens for every sign-in that asked for offline_access, also without prompt=consent, and
    // not tied to the provider's cookie session: the application renews without the browser.
    issueRefreshToken: async (_ctx, client) => client.grantTypeAllowed('refresh_token'),
    expiresWithSession: async () => false,
    rotateRefreshToken: true,
    ttl: { AccessToken: 3600, IdToken: 3600, AuthorizationCode: 600, RefreshToken: 90 * 24 * 3600,
      Interaction: 3600, Session: 14 * 24 * 3600, Grant: 90 * 24 * 3600 },
    findAccount: async (_ctx, id) => {
      const user = accountOf(id);
      if (!user) return undefined;
      return { accountId: id, claims: async () => ({ sub: id, ...user, roles: user.roles.length ? user.roles : undefined }) };
    },
    interactions: { policy, url: (_ctx, interaction) => `${tenantPath}/interaction/${interaction.uid}` },
    routes: {
      authorization: '/oauth2/v2.0/authorize',
      token: '/oauth2/v2.0/token',
      jwks: '/discovery/v2.0/keys',
      userinfo: '/oidc/userinfo',
    },
    features: { devInteractions: { enabled: false }, userinfo: { enabled: true } },
    renderError: async (ctx, out) => {
      ctx.type = 'html';
      ctx.body = page('Sign-in error', `<p id="error">${escape(out.error)}: ${escape(out.error_description ?? '')}</p>`);
    },
  });
  return provider;
}

function escape(text) {
  return String(text).replace(/[&<>"']/g, (c) => ({ '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;', "'": '&#39;' }[c]));
}

function page(title, body) {
  return `<!doctype html>\n<html><head><meta charset="utf-8"><title>${escape(title)}</title>` +
    '<style>body{font-family:sans-serif;max-width:32em;margin:2em auto}li{margin:.4em 0}.message{color:#b00}</style>' +
    `</head>\n<body>\n<h1>${escape(title)}</h1>\n${body}\n</body></html>\n`;
}

function signInPage(uid, loginHint, message) {
  const choices = users.map((user) => `<li><button type="submit" name="choice" value="${escape(user.preferred_username)}">` +
    `${escape(user.name || user.preferred_username)}</button> <span>${escape(user.preferred_username)}` +
    `${user.roles.length ? ` (roles: ${escape(user.roles.join(', '))})` : ''}</span></li>`).join('\n');
  return page('Sign in', `<p>Local identity provider, tenant ${escape(options.tenant)}</p>\n` +
    (message ? `<p class="message" id="message">${escape(message)}</p>\n` : '') +
    `<form method="post" id="sign-in" action="${tenantPath}/interaction/${escape(uid)}">\n` +
    `<label>User name <input type="text" name="username" id="username" value="${escape(loginHint ?? '')}"></label>\n` +
    '<button type="submit" id="submit">Sign in</button>\n<p>Or choose a user:</p>\n<ul>\n' +
    `${choices}\n</ul>\n<button type="submit" name="cancel" value="1" id="cancel">Cancel</button>\n</form>`);
}

async function readForm(req) {
  let body = '';
  for await (const chunk of req) {
    body += chunk;
    if (body.length > 64 * 1024) throw new Error('form too large');
  }
  return new URLSearchParams(body);
}

// The sign-in page: the person picks a user (or types one), which answers login, account selection and
// consent at once, as the corporate provider's single page does for this application.
async function interaction(provider, req, res, uid) {
  const details = await provider.interactionDetails(req, res);
  if (details.uid !== uid) throw new Error('another interaction');
  if (req.method === 'GET') {
    res.writeHead(200, { 'content-type': 'text/html; charset=utf-8' });
    res.end(signInPage(uid, details.params.login_hint));
    return;
  }
  const form = await readForm(req);
  if (form.get('cancel')) {
    await provider.interactionFinished(req, res,
      { error: 'access_denied', error_description: 'The user canceled the sign-in.' }, { mergeWithLastSubmission: false });
    return;
  }
  const username = form.get('choice') || form.get('username') || '';
  if (!accountOf(username)) {
    res.writeHead(200, { 'content-type': 'text/html; charset=utf-8' });
    res.end(signInPage(uid, username, `There is no user ${username}.`));
    return;
  }
  const grant = new provider.Grant({ accountId: username, clientId: details.params.client_id });
  const requested = String(details.params.scope ?? '').split(' ').filter(Boolean);
  grant.addOIDCScope(requested.filter((scope) => !withheldScopes.has(scope)).join(' '));
  const withheld = requested.filter((scope) => withheldScopes.has(scope));
  if (withheld.length) grant.rejectOIDCScope(withheld.join(' '));
  const grantId = await grant.save();
  await provider.interactionFinished(req, res, {
    login: { accountId: username },
    select_account: {},
    consent: { grantId },
  }, { mergeWithLastSubmission: false });
}

// A token answer whose ID token a test asked to carry other claims: signed anew with the provider's key.
async function withIdTokenClaims(body, claims) {
  const answer = JSON.parse(body);
  if (!answer.id_token) return body;
  const payload = { ...decodeJwt(answer.id_token), ...claims };
  for (const [name, value] of Object.entries(claims)) if (value === null) delete payload[name];
  answer.id_token = await new SignJWT(payload).setProtectedHeader({ alg: 'RS256', kid: signingKey.kid, typ: 'JWT' })
    .sign(await importJWK(signingKey, 'RS256'));
  return JSON.stringify(answer);
}

// A token answer whose ID token a test asked to carry no signature: its claims as an unsecured JWT.
function withUnsignedIdToken(body) {
  const answer = JSON.parse(body);
  if (!answer.id_token) return body;
  answer.id_token = new UnsecuredJWT(decodeJwt(answer.id_token)).encode();
  return JSON.stringify(answer);
}

// A token answer whose ID token a test asked to be replaced whole.
function withIdTokenText(body, text) {
  const answer = JSON.parse(body);
  if (!answer.id_token) return body;
  answer.id_token = text;
  return JSON.stringify(answer);
}

// A test's change of the next token answer: the body replaced once the provider has written it.
function rewriteTokenAnswer(res, rewrite) {
  const { end, write, setHeader } = res;
  const chunks = [];
  res.write = (chunk) => { chunks.push(Buffer.from(chunk)); return true; };
  res.setHeader = (name, value) => (name.toLowerCase() === 'content-length' ? res : setHeader.call(res, name, value));
  res.end = (chunk, ...rest) => {
    if (chunk && typeof chunk !== 'function') chunks.push(Buffer.from(chunk));
    res.write = write;
    res.end = end;
    rewrite(Buffer.concat(chunks).toString()).then((body) => res.end(body), () => res.end(Buffer.concat(chunks)));
    return res;
  };
}

const tenantPath = `/${options.tenant}`;
let provider;
let handle;

const server = createServer(async (req, res) => {
  try {
    const url = new URL(req.url, 'http://127.0.0.1');
    if (!url.pathname.startsWith(`${tenantPath}/`)) {
      res.writeHead(404, { 'content-type': 'application/json' });
      res.end(JSON.stringify({ error: 'invalid_tenant', error_description: 'No such tenant here.' }));
      return;
    }
    const inner = url.pathname.slice(tenantPath.length);
    const interactionMatch = inner.match(/^\/interaction\/([\w-]+)$/);
    if (interactionMatch) {
      await interaction(provider, req, res, interactionMatch[1]);
      return;
    }
    if (inner === '/oauth2/v2.0/token' && req.method === 'POST') {
      tokenRequests += 1;
      if (failNextToken) {
        const error = failNextToken;
        failNextToken = null;
        res.writeHead(400, { 'content-type': 'application/json', 'cache-control': 'no-store' });
        res.end(JSON.stringify({ error, error_description: `The provider answers ${error}.` }));
        return;
      }
      if (nextIdTokenClaims) {
        const claims = nextIdTokenClaims;
        nextIdTokenClaims = null;
        rewriteTokenAnswer(res, (body) => withIdTokenClaims(body, claims));
      } else if (nextIdTokenUnsigned) {
        nextIdTokenUnsigned = false;
        rewriteTokenAnswer(res, async (body) => withUnsignedIdToken(body));
      } else if (nextIdTokenText !== null) {
        const text = nextIdTokenText;
        nextIdTokenText = null;
        rewriteTokenAnswer(res, async (body) => withIdTokenText(body, text));
      }
    }
    // Discovery lies under the issuer's path; the provider's other addresses under the tenant's, where
    // the provider finds them by the request's original address.
    const providerURL = (inner === '/v2.0/.well-known/openid-configuration' ? '/.well-known/openid-configuration' : inner) + url.search;
    req.originalUrl = `${tenantPath}${providerURL}`;
    req.url = providerURL;
    handle(req, res);
  } catch (error) {
    if (!res.headersSent) res.writeHead(400, { 'content-type': 'text/html; charset=utf-8' });
    res.end(page('Sign-in error', `<p id="error">${escape(error.message)}</p>`));
  }
});

server.listen(Number(options.port), '127.0.0.1', () => {
  const { port } = server.address();
  const origin = `http://127.0.0.1:${port}`;
  provider = providerFor(`${options['public-origin'] ?? origin}${tenantPath}/v2.0`);
  handle = provider.callback();
  console.log(`identity provider listening on ${origin}`);
});

function obey(line) {
  const [command, ...rest] = line.trim().split(' ');
  const argument = rest.join(' ');
  switch (command) {
    case 'users':
      users = JSON.parse(argument).map((user) => ({ name: '', roles: [], ...user }));
      return 'ok';
    case 'fail-next-token':
      failNextToken = argument;
      return 'ok';
    case 'id-token-claims':
      nextIdTokenClaims = JSON.parse(argument);
      return 'ok';
    case 'id-token':
      nextIdTokenText = argument;
      return 'ok';
    case 'id-token-unsigned':
      nextIdTokenUnsigned = true;
      return 'ok';
    case 'revoke-refresh-tokens':
      stored.get('RefreshToken')?.clear();
      return 'ok';
    case 'withhold-scope':
      withheldScopes.add(argument);
      return 'ok';
    case 'token-requests':
      return String(tokenRequests);
    case 'stored':
      return String(stored.get(argument)?.size ?? 0);
    default:
      return `unknown command ${command}`;
  }
}

if (options.commands) {
  const lines = createInterface({ input: process.stdin });
  lines.on('line', (line) => {
    let answer;
    try {
      answer = obey(line);
    } catch (error) {
      answer = `error ${error.message}`;
    }
    console.log(answer);
  });
  lines.on('close', () => process.exit(0));
}
// Entries nobody asks for again go once expired, not only when their kind is full.
setInterval(() => stored.forEach(forgetExpired), 60 * 1000).unref();

// Browsers keep their connections open: the provider ends without waiting for them.
for (const signal of ['SIGINT', 'SIGTERM']) process.on(signal, () => process.exit(0));
