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

// Each byte's place in the collation when its glyph stands alone, from 1
// (0 is the end of a name); glyphs the collator finds equal share one.
function glyphPlaces(glyphs) {
  const bytes = glyphs.map((glyph, byte) => byte).sort((a, b) => collator.compare(glyphs[a], glyphs[b]));
  const places = new Uint16Array(256);
  let place = 0;
  bytes.forEach((byte, i) => {
    if (i === 0 || collator.compare(glyphs[bytes[i - 1]], glyphs[byte]) !== 0) place++;
    places[byte] = place;
  });
  return { places, count: place + 1 };
}

// Stretches of the order no longer than this are put in order by moving
// each soldier down to its place.
const SHORT_STRETCH = 16;

// The soldiers in the order of their names read glyph by glyph, each glyph
// by its place alone: a radix sort from the names' first byte on, each
// stretch of names alike so far sorted by its next byte.
function orderByGlyphs(names, glyphs) {
  const { places, count } = glyphPlaces(glyphs);
  const placeAt = (row, at) => (at < lengths[row] ? places[names[row * nameLength + at]] : 0);
  const rows = lengths.length;
  const order = new Uint32Array(rows);
  for (let row = 0; row < rows; row++) order[row] = row;
  const sorted = new Uint32Array(rows);
  const keys = new Uint16Array(rows);
  const starts = new Uint32Array(count + 1);
  const stretches = [[0, rows, 0]];  // [from, to, the byte they may differ from]
  while (stretches.length) {
    const [from, to, at] = stretches.pop();
    if (to - from < 2 || at === nameLength) continue;
    if (to - from <= SHORT_STRETCH) {
      for (let i = from + 1; i < to; i++) {
        const row = order[i];
        let j = i;
        for (; j > from; j--) {
          let b = at;
          while (b < nameLength && placeAt(order[j - 1], b) === placeAt(row, b)) b++;
          if (b === nameLength || placeAt(order[j - 1], b) < placeAt(row, b)) break;
          order[j] = order[j - 1];
        }
        order[j] = row;
      }
      continue;
    }
    starts.fill(0);
    for (let i = from; i < to; i++) {
      keys[i] = placeAt(order[i], at);
      starts[keys[i] + 1]++;
    }
    starts[0] = from;
    for (let key = 1; key <= count; key++) starts[key] += starts[key - 1];
    // Names that end here are alike to the end: nothing more to sort there.
    for (let key = 1; key < count; key++) {
      if (starts[key + 1] - starts[key] > 1) stretches.push([starts[key], starts[key + 1], at + 1]);
    }
    for (let i = from; i < to; i++) sorted[starts[keys[i]]++] = order[i];
    order.set(sorted.subarray(from, to), from);
  }
  return order;
}

// Each soldier's place among the names in the collation. Comparing the
// names with the collator alone took about 8 s for a million here, and a
// string per name kept alive at once held about 170 MB. The order of the
// glyphs taken one by one is already the collation's for nearly every name
// (not where glyphs combine, as "Æ" and "Ae", or a language reads two
// letters as one): the array's sort, which takes runs already in order as
// they stand, mends what it got wrong with one comparison per name or so,
// and each name's text lives only while it is compared. About 1 s for a
// million, and a few megabytes of arrays.
function collate(names, glyphs) {
  const units = glyphs.map((glyph) => glyph.charCodeAt(0));  // every glyph is one UTF-16 unit
  const buffer = new Uint16Array(nameLength);
  // The sort compares each name with the one before it and then with the
  // one after: the last two texts made are kept.
  let [lastRow, lastText, otherRow, otherText] = [-1, '', -1, ''];
  const textOf = (row) => {
    if (row === lastRow) return lastText;
    if (row === otherRow) return otherText;
    const start = row * nameLength;
    for (let i = 0; i < lengths[row]; i++) buffer[i] = units[names[start + i]];
    [otherRow, otherText] = [lastRow, lastText];
    lastRow = row;
    lastText = String.fromCharCode.apply(null, buffer.subarray(0, lengths[row]));
    return lastText;
  };
  const order = Array.from(orderByGlyphs(names, glyphs));
  order.sort((a, b) => collator.compare(textOf(a), textOf(b)));
  const count = order.length;
  const ranks = new Uint32Array(count);
  let rank = 0;
  let before = '';
  for (let i = 0; i < count; i++) {
    const text = textOf(order[i]);
    if (i > 0 && collator.compare(before, text) !== 0) rank++;
    ranks[order[i]] = rank;
    before = text;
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
