// The table's long work, away from the page: the order of the names in the
// user's collation, finding names, and sorting. The page starts two, each
// with {kind: 'start', role, port}: the run's worker sends the names on the
// port, {kind: 'names', names, nameLength, glyphs} (the roster's bytes, 26
// a soldier, and code page 437's glyphs by byte). Then
//   the collator answers {kind: 'collated', ranks}: each soldier's place
//       among the names (equal names share one), and is done;
//   the finder keeps the names (folded) for the table's life and takes any
//       number of
//   {kind: 'find', id, query}, answered by {kind: 'found', id, matches}: a
//       byte per soldier, 1 where the name holds the query
//   {kind: 'sort', id, keys}, answered by {kind: 'sorted', id, keys}.
// Case and accents are folded for both ordering and finding. What the page
// asks before the names are here waits for them.
'use strict';

const collator = new Intl.Collator(undefined, { sensitivity: 'base' });
const fold = (text) => text.normalize('NFD').replace(/\p{M}/gu, '').toLowerCase();

let folded = null;  // the names' bytes, each replaced by the first byte that folds as it does
let lengths = null;  // of each name without its padding
let nameLength = 0;
let byteOfFold = null;  // a folded character -> its byte

// The names as shown: the padding blanks at the end are not part of them.
function nameLengths(names) {
  const count = names.length / nameLength;
  const result = new Uint8Array(count);
  for (let row = 0; row < count; row++) {
    let end = nameLength;
    while (end > 0 && names[row * nameLength + end - 1] === 0x20) end--;
    result[row] = end;
  }
  return result;
}

// Folds the names where they lie: the worker keeps no other copy.
function prepareFinding(names, glyphs) {
  byteOfFold = new Map();
  const canonical = new Uint8Array(256);
  glyphs.forEach((glyph, byte) => {
    const key = fold(glyph);
    if (!byteOfFold.has(key)) byteOfFold.set(key, byte);
    canonical[byte] = byteOfFold.get(key);
  });
  for (let i = 0; i < names.length; i++) names[i] = canonical[names[i]];
  folded = names;
}

function collate(names, glyphs) {
  const count = lengths.length;
  const texts = new Array(count);
  for (let row = 0; row < count; row++) {
    let text = '';
    const start = row * nameLength;
    for (let i = start; i < start + lengths[row]; i++) text += glyphs[names[i]];
    texts[row] = text;
  }
  const order = new Uint32Array(count);
  for (let row = 0; row < count; row++) order[row] = row;
  order.sort((a, b) => collator.compare(texts[a], texts[b]));
  const ranks = new Uint32Array(count);
  let rank = 0;
  for (let i = 0; i < count; i++) {
    if (i > 0 && collator.compare(texts[order[i - 1]], texts[order[i]]) !== 0) rank++;
    ranks[order[i]] = rank;
  }
  return ranks;
}

function find(query) {
  const matches = new Uint8Array(lengths.length);
  const pattern = [];
  for (const character of fold(query)) {
    const byte = byteOfFold.get(character);
    if (byte === undefined) return matches;  // no name holds it
    pattern.push(byte);
  }
  const first = pattern[0];
  const size = pattern.length;
  for (let row = 0; row < lengths.length; row++) {
    const start = row * nameLength;
    const last = start + lengths[row] - size;
    for (let at = start; at <= last; at++) {
      if (folded[at] !== first) continue;
      let i = 1;
      while (i < size && folded[at + i] === pattern[i]) i++;
      if (i === size) {
        matches[row] = 1;
        break;
      }
    }
  }
  return matches;
}

let role = '';
const waiting = [];

function answer(data) {
  if (data.kind === 'find') {
    const matches = find(data.query);
    self.postMessage({ kind: 'found', id: data.id, matches }, [matches.buffer]);
  } else if (data.kind === 'sort') {
    data.keys.sort();
    self.postMessage({ kind: 'sorted', id: data.id, keys: data.keys }, [data.keys.buffer]);
  }
}

function namesArrived({ data }) {
  nameLength = data.nameLength;
  lengths = nameLengths(data.names);
  if (role === 'collator') {
    const ranks = collate(data.names, data.glyphs);
    self.postMessage({ kind: 'collated', ranks }, [ranks.buffer]);
    return;
  }
  prepareFinding(data.names, data.glyphs);
  for (const asked of waiting.splice(0)) answer(asked);
}

self.onmessage = ({ data }) => {
  if (data.kind === 'start') {
    role = data.role;
    data.port.onmessage = namesArrived;
  } else if (folded) {
    answer(data);
  } else {
    waiting.push(data);
  }
};
