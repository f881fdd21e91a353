// The table's long work, away from the page: the order of the names in the
// user's collation, finding names, sorting and choosing the soldiers shown.
// The page sends {kind: 'names', names, nameLength, glyphs, dead} once (a
// copy of the roster's names, 26 bytes a soldier; code page 437's glyphs by
// byte; a byte per soldier, 1 for the dead), and then any number of
//   {kind: 'view', id, sortId, sort, query, show}, answered with
//       {kind: 'view', id, view, shown}: the soldiers shown, in their order
//       (null for all of them in the file's order), and their count. `sort`
//       comes with each new sortId: null for the file's order, {by: 'name',
//       ascending}, or {by: 'values', values, places, ascending}: a value
//       per soldier (a copy of a column of the table) and, for indexes of
//       texts, each text's place in the order. `query` is a text to find in
//       the names ('' for every soldier), `show` 'all', 'living' or 'dead'.
// It tells the page {kind: 'collated'} once the names' order is known.
// Case and accents are folded for both ordering and finding. A view asked
// for before what it needs is here (the names, or for a sort by name their
// order) is answered when it is; only the latest view asked for is.
'use strict';

const collator = new Intl.Collator(undefined, { sensitivity: 'base' });
const fold = (text) => text.normalize('NFD').replace(/\p{M}/gu, '').toLowerCase();

let names = null;
let lengths = null;  // of each name without its padding
let nameLength = 0;
let canonical = null;  // each byte -> the first byte that folds as it does
let byteOfFold = null;  // a folded character -> its byte
let dead = null;
let ranks = null;  // each soldier's place among the names, once collated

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

// The bytes that fold alike, for finding: the names stay as they are, for
// their order too.
function prepareFinding(glyphs) {
  byteOfFold = new Map();
  canonical = new Uint8Array(256);
  glyphs.forEach((glyph, byte) => {
    const key = fold(glyph);
    if (!byteOfFold.has(key)) byteOfFold.set(key, byte);
    canonical[byte] = byteOfFold.get(key);
  });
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
  const result = new Uint32Array(count);
  let rank = 0;
  let before = '';
  for (let i = 0; i < count; i++) {
    const text = textOf(order[i]);
    if (i > 0 && collator.compare(before, text) !== 0) rank++;
    result[order[i]] = rank;
    before = text;
  }
  return result;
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
      if (canonical[names[at]] !== first) continue;
      let i = 1;
      while (i < size && canonical[names[at + i]] === pattern[i]) i++;
      if (i === size) {
        matches[row] = 1;
        break;
      }
    }
  }
  return matches;
}

// The soldiers in the order of their keys, from 0 to `count` - 1, those of
// one key in the file's order: a counting sort, one pass to count and one
// to place. Descending reverses the keys, not the ties.
function orderByKeys(keyOf, count, ascending) {
  const rows = lengths.length;
  const starts = new Uint32Array(count + 1);
  for (let row = 0; row < rows; row++) starts[(ascending ? keyOf(row) : count - 1 - keyOf(row)) + 1]++;
  for (let key = 1; key <= count; key++) starts[key] += starts[key - 1];
  const order = new Uint32Array(rows);
  for (let row = 0; row < rows; row++) order[starts[ascending ? keyOf(row) : count - 1 - keyOf(row)]++] = row;
  return order;
}

function orderOf(sort) {
  if (sort.by === 'name') return orderByKeys((row) => ranks[row], ranks.length, sort.ascending);
  const { values, places } = sort;
  // Numbers are 16-bit and signed; indexes of texts go by the texts' places.
  if (places) return orderByKeys((row) => places[values[row]], places.length, sort.ascending);
  return orderByKeys((row) => values[row] + 32768, 65536, sort.ascending);
}

// What the view last asked for was made of, kept for the next; the sort
// last sent, which views after it keep.
const made = { sortId: 0, order: null, query: '', matches: null };
let latestSort = { sortId: 0, sort: null };
const pending = [];

function ready(asked) {
  if (!names) return false;
  const sorting = asked.sortId !== made.sortId && latestSort.sort;
  return !(sorting && sorting.by === 'name' && !ranks);
}

function view(asked) {
  if (asked.sortId !== made.sortId) {
    made.order = latestSort.sort ? orderOf(latestSort.sort) : null;
    made.sortId = asked.sortId;
  }
  if (asked.query !== made.query) {
    made.matches = asked.query ? find(asked.query) : null;
    made.query = asked.query;
  }
  const { order, matches } = made;
  const rows = lengths.length;
  if (!matches && asked.show === 'all') {
    return { view: order && order.slice(), shown: rows };
  }
  const chosen = new Uint32Array(rows);
  const wantDead = asked.show === 'dead' ? 1 : 0;
  let shown = 0;
  for (let i = 0; i < rows; i++) {
    const row = order ? order[i] : i;
    if (matches && !matches[row]) continue;
    if (asked.show !== 'all' && dead[row] !== wantDead) continue;
    chosen[shown++] = row;
  }
  return { view: chosen.slice(0, shown), shown };
}

// Only the latest view asked for matters: those before it are dropped.
function answerViews() {
  if (pending.length === 0 || !ready(pending[pending.length - 1])) return;
  const asked = pending.splice(0).pop();
  const { view: chosen, shown } = view(asked);
  self.postMessage({ kind: 'view', id: asked.id, view: chosen, shown }, chosen ? [chosen.buffer] : []);
}

function namesArrived(data) {
  ({ names, nameLength, dead } = data);
  lengths = nameLengths(names);
  prepareFinding(data.glyphs);
  answerViews();
  // The collation after the views asked for so far: they need none of it.
  setTimeout(() => {
    ranks = collate(names, data.glyphs);
    self.postMessage({ kind: 'collated' });
    answerViews();
  });
}

self.onmessage = ({ data }) => {
  if (data.kind === 'names') {
    namesArrived(data);
  } else if (data.kind === 'view') {
    if ('sort' in data) latestSort = { sortId: data.sortId, sort: data.sort };
    pending.push(data);
    answerViews();
  }
};
