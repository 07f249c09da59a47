// Differential test: a few thousand generated URLs, parsed by our parser
// (the url_records helper) and by node's URL, must give the same records.
// usage: node differential.mjs PATH/TO/url_records [COUNT] [SEED]
import { spawnSync } from 'node:child_process';

const [helper, countArg, seedArg] = process.argv.slice(2);
if (!helper) {
  console.error('usage: node differential.mjs PATH/TO/url_records [COUNT] [SEED]');
  process.exit(2);
}
const count = Number(countArg ?? 6000);
let seed = Number(seedArg ?? 20261215) >>> 0;

// mulberry32: a fixed seed gives the same inputs on every run.
function random() {
  seed = (seed + 0x6d2b79f5) >>> 0;
  let t = seed;
  t = Math.imul(t ^ (t >>> 15), t | 1);
  t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
  return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
}
const pick = (list) => list[Math.floor(random() * list.length)];
const maybe = (p, list) => (random() < p ? pick(list) : '');

// Non-ASCII here is limited to characters whose IDNA treatment is the same
// in every Unicode version since 15.0, so the two sides' ICU versions agree.
const schemes = ['http', 'https', 'HTTP', 'hTtPs', 'ws', 'wss', 'ftp', 'file', 'FILE', 'foo', 'sc', 'mailto',
  'javascript', 'data', 'blob', 'web+x', 'a1', 'a.b-c+d', '', '1x', 'ht tp', 'about'];
const separators = ['://', ':', ':/', ':\\\\', ':///', ':\\/', '//', ':////', ':/\\', ': //'];
const userinfos = ['', '', '', 'user@', 'u:p@', 'u:@', ':p@', 'a@b@', '%41@', 'ü:ß@', '@', 'u:p:q@', 'a b@',
  'u%zz@', '[x]@'];
const hosts = ['example.com', 'EXAMPLE.com', 'www.Example.COM.', '127.0.0.1', '0x7f.1', '1.2.3', '0177.0.0.1',
  '4294967295', '4294967296', '999.1.1.1', '1.2.3.4.', '09.1', '0x', '0x.0x', '[::1]', '[1:2::3]',
  '[::ffff:1.2.3.4]', '[1:2:3:4:5:6:7:8]', '[1::2::3]', '[v1.x]', '[::1', '[0:0::0:1]', '中文.com', '小说.中国',
  'xn--fiqs8s', 'xn--a', 'ex%41mple.com', '%E4%B8%AD.com', 'a..b', '', '%zz', 'a b', 'ß.de', 'faß.de',
  'ＦＯＯ.com', 'ü.example', 'localhost', 'LOCALHOST', 'h^', 'a|b', 'a<b', 'a%b', 'x_y.com', '-a-.com',
  'a\u3002b', 'a\uff0eb', 'é.xn--zca', 'Ab.CD', '1.0x10.3', '0X7F.0.0.1', '%31%32%37.0.0.1', 'a:b'];
const ports = ['', '', '', ':', ':80', ':443', ':21', ':0', ':65535', ':65536', ':08', ':a', ':99999999', ':8080',
  ':00000443', ': 1'];
const paths = ['', '/', '/a/b', '/a/../b', '/./x', '/%2e%2E/', '\\a\\b', '/a b', '/中', '/%zz', '/C|/x',
  '/c:/x', '//x', '/a?/b', '/..', '/a/./', '/~`{}^|', '/\t/x\n', '/a/b/../../..', '/%2e', '/.%2E./q', '/x%',
  '/é/ü', '/ /', '/a\\..\\b', '/C:', '/c|', 'relative/path', '/./C:/x', '/\u00a0'];
const queries = ['', '', '?', '?a=1&b', '?q=中 文', "?'\"<>", '?%', '?a=%zz', '?\\', '?`{}', '?a b=c+d', '??'];
const fragments = ['', '', '#', '#frag', '# x`<>', '#中', '##', '#%', '#\u0001', '#a b'];
const relatives = ['', 'a', '../b', './c', '/d', '//h/e', '?q', '#f', '\\x', '..', '...', 'c:/x', 'C|', 'C|/y',
  'file:x', 'file:/C|/z', 'file:', 'http:y', 'HTTP:/z', 'https:w', '  x  ', '%2e./a', '\\\\srv\\share',
  '//', '///', '/..//x', 'sc:x', 'mailto:a', '#', '?', './', './/p', 'a:b', 'x:/../y', 'http://h', 'foo:/',
  'http:\\\\h\\p', 'a?b#c', '../..', '/.', '..\\..\\x', '中/文', ' \t/x?y#z\n '];
const bases = ['http://example.com/a/b?c#d', 'https://u:p@h:8080/x/', 'file:///C:/dir/f', 'file://host/share/x',
  'file:///', 'sc://h/a/b', 'sc:opaque', 'mailto:x@y', 'data:text/plain,x', 'http://[::1]/', 'ws://h',
  'about:blank', 'blob:https://h/uuid', 'non-spec:/p/q', 'non-spec:/.//p', 'sc://h', 'ftp://h:21/d/',
  'https://中文.com/章节/1.html'];
const nasty = ['%', '%2', '%41', '\\', ' ', '\t', '\n', '\u0001', '\u007f', '#', '?', '@', ':', '/', '[', ']', '.',
  '..', 'é', '中', '\u00a0', '\u3000', '\u00ad', '\u200b', '|', '^', '\u0000', '\ud83d\ude00'];

function mutate(text) {
  let out = text;
  const times = Math.floor(random() * 3);
  for (let i = 0; i < times; i++) {
    const at = Math.floor(random() * (out.length + 1));
    // Never split a surrogate pair: that would make a string no URL API can hold as is.
    const code = out.charCodeAt(at - 1);
    if (code >= 0xd800 && code <= 0xdbff) continue;
    out = out.slice(0, at) + pick(nasty) + out.slice(at);
  }
  return out;
}

function absolute() {
  return (maybe(0.05, [' ', '\t', '\u0001']) + pick(schemes) + pick(separators) + pick(userinfos) +
    pick(hosts) + pick(ports) + pick(paths) + pick(queries) + pick(fragments));
}

function relative() {
  return pick(relatives) + maybe(0.3, paths) + maybe(0.3, queries) + maybe(0.3, fragments);
}

const cases = [];
for (let i = 0; i < count; i++) {
  const withBase = random() < 0.45;
  let input = withBase && random() < 0.8 ? relative() : absolute();
  if (random() < 0.5) input = mutate(input);
  cases.push([input, withBase ? pick(bases) : null]);
}

const fields = ['href', 'protocol', 'username', 'password', 'host', 'hostname', 'port', 'pathname', 'search',
  'hash', 'origin'];
function reference([input, base]) {
  let url;
  try {
    url = base === null ? new URL(input) : new URL(input, base);
  } catch {
    return { failure: true };
  }
  return Object.fromEntries(fields.map((f) => [f, url[f]]));
}

const run = spawnSync(helper, [], {
  input: cases.map((c) => JSON.stringify(c)).join('\n') + '\n',
  maxBuffer: 256 * 1024 * 1024,
  encoding: 'utf8',
});
if (run.status !== 0) {
  console.error(`${helper} failed (status ${run.status}):\n${run.stderr}`);
  process.exit(1);
}
const lines = run.stdout.split('\n').filter((l) => l !== '');
if (lines.length !== cases.length) {
  console.error(`expected ${cases.length} records, got ${lines.length}`);
  process.exit(1);
}

// Node 20's URL (ada 2.9) predates parts of the current standard, which our
// parser and the shared conformance data follow. A difference is accepted
// only when it is one of these, recognised from the input and both answers;
// anything else fails the test.
const schemeOf = (text) => /^[\x00-\x20]*([a-zA-Z][a-zA-Z0-9+.-]*):/.exec(text.replace(/[\t\n\r]/g, ''));
const isSpecial = (protocol) => ['http:', 'https:', 'ws:', 'wss:', 'ftp:', 'file:'].includes(protocol);
const hasOpaquePath = (record) => !record.failure && !isSpecial(record.protocol) && record.host === '' &&
  !record.pathname.startsWith('/') && !record.href.startsWith(record.protocol + '//');
// Where the path begins in a serialization: after the authority (which holds
// no "/"), or right after the scheme and the "/." that keeps "//" off a host.
const pathStart = (record) => {
  if (record.href.startsWith(record.protocol + '//')) return record.href.indexOf('/', record.protocol.length + 2);
  return record.protocol.length + (record.pathname.startsWith('//') ? 2 : 0);
};
const withPathname = (record, pathname) => {
  const start = pathStart(record);
  return { ...record, pathname,
    href: record.href.slice(0, start) + pathname + record.href.slice(start + record.pathname.length) };
};
const deviations = [
  {
    why: "'^' in a path is percent-encoded (newer standard)",
    applies: ([input], ours) => /\^/.test(input) && !/%5e/i.test(input) && !ours.failure,
    normalise: (ours) => withPathname(ours, ours.pathname.replaceAll('%5E', '^')),
  },
  {
    why: 'a space ending an opaque path before "?" or "#" is written "%20" (newer standard)',
    applies: (c, ours) => hasOpaquePath(ours) && /%20[?#]/.test(ours.href),
    normalise: (ours) => ({ ...ours, href: ours.href.replace(/%20(?=[?#])/, ' '),
      pathname: ours.pathname.replace(/%20$/, ' ') }),
  },
  {
    why: 'a trailing ".." segment leaves the path "/", not empty (node bug)',
    applies: ([input], ours) => !ours.failure && ours.pathname === '/' && !isSpecial(ours.protocol) &&
      /(\.|%2e)(\.|%2e)/i.test(input.replace(/[\t\n\r]/g, '')),
    normalise: (ours) => withPathname(ours, ''),
  },
  {
    why: 'a path keeps "." or ".." segments after a segment such as ".a" or ".]." (node bug)',
    explains: (c, ours, theirs) => !ours.failure && !theirs.failure && /\/\.\.?(\/|$)/.test(theirs.pathname) &&
      !hasOpaquePath(theirs) && fields.every((f) => f === 'href' || f === 'pathname' || ours[f] === theirs[f]),
  },
  {
    why: 'a first file path segment that only begins like a drive letter ("u:p@h") is removed by ".." (node bug)',
    explains: ([input], ours, theirs) => !ours.failure && !theirs.failure && ours.protocol === 'file:' &&
      /^\/[a-zA-Z][:|][^/]/.test(theirs.pathname) && /(\.|%2e)(\.|%2e)/i.test(input.replace(/[\t\n\r]/g, '')) &&
      fields.every((f) => f === 'href' || f === 'pathname' || ours[f] === theirs[f]),
  },
  {
    why: 'an ASCII domain with an "xn--" label that is not valid Punycode is kept (newer standard)',
    explains: ([input], ours, theirs) => theirs.failure && !ours.failure &&
      /(^|\.)xn--/i.test(ours.hostname) && /^[\x00-\x7f]*$/.test(ours.hostname),
  },
  {
    why: 'a reference without a scheme cannot be resolved against a base with an opaque path (node bug)',
    explains: ([input, base], ours, theirs) => base !== null && ours.failure && !theirs.failure &&
      hasOpaquePath(reference([base, null])) && !schemeOf(input) &&
      !input.replace(/[\t\n\r]/g, '').replace(/^[\x00-\x20]+/, '').startsWith('#'),
  },
];

let mismatches = 0;
let failures = 0;
const accepted = new Map();
for (let i = 0; i < cases.length; i++) {
  let ours = JSON.parse(lines[i]);
  const theirs = reference(cases[i]);
  if (theirs.failure) failures++;
  if (JSON.stringify(ours) === JSON.stringify(theirs)) continue;
  const used = [];
  for (const d of deviations) {
    if (d.normalise && d.applies(cases[i], ours)) {
      ours = d.normalise(ours);
      used.push(d.why);
    }
  }
  const explained = deviations.find((d) => d.explains && d.explains(cases[i], ours, theirs));
  if (explained) used.push(explained.why);
  if (used.length > 0 && (explained || JSON.stringify(ours) === JSON.stringify(theirs))) {
    for (const why of used) accepted.set(why, (accepted.get(why) ?? 0) + 1);
    continue;
  }
  mismatches++;
  if (mismatches <= Number(process.env.SHOW ?? 25)) {
    console.error(`mismatch for ${JSON.stringify(cases[i])}\n  ours:  ${lines[i]}\n  node:  ${JSON.stringify(theirs)}`);
  }
}
console.log(`${cases.length} generated inputs (${failures} failures by node's URL): ` +
  `${cases.length - mismatches - [...accepted.values()].reduce((a, b) => a + b, 0)} identical, ` +
  `${mismatches} unexplained differences`);
for (const [why, n] of accepted) console.log(`  accepted ${n}: ${why}`);
process.exit(mismatches === 0 ? 0 : 1);
