// The order of the soldiers' names in the user's collation, with letter
// case and accents folded: collateNames gives each soldier's place among the
// names (equal names share one). It runs in the run's worker, on the names
// the run collected, before they go to the page: the names are held once.
// Its large arrays are handed to `dropped` (worker.js) once used: the
// collector seldom runs in a worker kept busy.
'use strict';

const nameCollator = new Intl.Collator(undefined, { sensitivity: 'base' });

// Each byte's place in the collation when its glyph stands alone, from 1
// (0 is the end of a name); glyphs the collator finds equal share one.
function glyphPlaces(glyphs) {
  const bytes = glyphs.map((glyph, byte) => byte).sort((a, b) => nameCollator.compare(glyphs[a], glyphs[b]));
  const places = new Uint16Array(256);
  let place = 0;
  bytes.forEach((byte, i) => {
    if (i === 0 || nameCollator.compare(glyphs[bytes[i - 1]], glyphs[byte]) !== 0) place++;
    places[byte] = place;
  });
  return { places, count: place + 1 };
}

// The glyphs whose places alone order names made of them as the collator
// does: each one letter of its own, never read with another as one (as
// Czech "ch" or Danish "aa") nor as two (as "Æ", read as "AE"), nor left
// out. Printable ASCII is, where every name of two of its glyphs, put in
// order by their places, is in the collator's order too, each beside the
// next; another glyph is, where every name of it and one of those, and
// itself alone, goes in among them in the collator's order too.
function simpleGlyphs(glyphs, places) {
  const simple = new Uint8Array(256);
  const byPlaces = (x, y) => {
    for (let i = 0; i < Math.min(x.length, y.length); i++) {
      if (places[x[i]] !== places[y[i]]) return places[x[i]] - places[y[i]];
    }
    return x.length - y.length;
  };
  const text = (bytes) => bytes.map((byte) => glyphs[byte]).join('');
  const agree = (x, y) => Math.sign(nameCollator.compare(text(x), text(y))) === Math.sign(byPlaces(x, y));
  const ascii = [];
  for (let byte = 0x20; byte < 0x7F; byte++) ascii.push(byte);
  const known = ascii.map((a) => [a]);
  for (const a of ascii) for (const b of ascii) known.push([a, b]);
  known.sort(byPlaces);
  for (let i = 1; i < known.length; i++) if (!agree(known[i - 1], known[i])) return simple;
  for (const byte of ascii) simple[byte] = 1;
  for (let byte = 0; byte < 256; byte++) {
    if (simple[byte]) continue;
    const tried = [[byte], [byte, byte], ...ascii.flatMap((a) => [[byte, a], [a, byte]])];
    simple[byte] = tried.every((bytes) => {
      let [low, high] = [0, known.length];
      while (low < high) {
        const middle = (low + high) >>> 1;
        if (byPlaces(known[middle], bytes) < 0) low = middle + 1;
        else high = middle;
      }
      return (low === 0 || agree(known[low - 1], bytes)) && (low === known.length || agree(bytes, known[low]));
    }) ? 1 : 0;
  }
  return simple;
}

// Stretches of the order no longer than this are put in order by moving
// each soldier down to its place.
const SHORT_STRETCH = 16;

// The soldiers in the order of their names read glyph by glyph, each glyph
// by its place alone: a radix sort from the names' first byte on, each
// stretch of names alike so far sorted by its next byte.
function orderByGlyphs(names, nameLength, lengths, places, count) {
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
  dropped.postMessage(null, [sorted.buffer, keys.buffer]);
  return order;
}

// Each soldier's place among the `rows` names of `names` (nameLength bytes
// each, blanks after the name), shown with `glyphs`. Comparing the names
// with the collator alone took about 8 s for a million here, and a string
// per name kept alive at once held about 170 MB. Sorted glyph by glyph, the
// names made of simple glyphs alone (nearly all) are in order; the others
// are put in order and then each in its place among them. Two names are
// compared by their glyphs' places up to where they differ, and with the
// collator only where a glyph that is not simple comes first: a text is
// made only then, and lives only while it is compared.
function collateNames(names, nameLength, rows, glyphs) {
  const lengths = new Uint8Array(rows);
  for (let row = 0; row < rows; row++) {
    let end = nameLength;
    while (end > 0 && names[row * nameLength + end - 1] === 0x20) end--;
    lengths[row] = end;
  }
  const { places, count } = glyphPlaces(glyphs);
  const simple = simpleGlyphs(glyphs, places);
  const units = glyphs.map((glyph) => glyph.charCodeAt(0));  // every glyph is one UTF-16 unit
  const buffer = new Uint16Array(nameLength);
  // A comparison makes the texts of two names: the last two are kept.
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
  const compare = (a, b) => {
    const [startA, startB] = [a * nameLength, b * nameLength];
    const [lengthA, lengthB] = [lengths[a], lengths[b]];
    for (let i = 0; ; i++) {
      const endA = i === lengthA;
      const endB = i === lengthB;
      const [glyphA, glyphB] = [names[startA + i], names[startB + i]];
      if ((!endA && !simple[glyphA]) || (!endB && !simple[glyphB])) break;
      if (endA || endB) return lengthA - lengthB;
      if (places[glyphA] !== places[glyphB]) return places[glyphA] - places[glyphB];
    }
    return nameCollator.compare(textOf(a), textOf(b));
  };
  const byGlyphs = orderByGlyphs(names, nameLength, lengths, places, count);
  const plain = new Uint8Array(rows);
  let others = 0;
  for (let row = 0; row < rows; row++) {
    const start = row * nameLength;
    const end = start + lengths[row];
    let at = start;
    while (at < end && simple[names[at]]) at++;
    plain[row] = at === end;
    others += 1 - plain[row];
  }
  // The plain names keep the glyphs' order; the others go in order, which
  // that order nearly is already, about one comparison each.
  const ordered = new Uint32Array(rows - others);
  const rest = [];
  for (let i = 0, next = 0; i < rows; i++) {
    if (plain[byGlyphs[i]]) ordered[next++] = byGlyphs[i];
    else rest.push(byGlyphs[i]);
  }
  rest.sort(compare);
  // Each of the others in its place among the plain names, found by halves.
  const order = byGlyphs;
  let taken = 0;
  let placed = 0;
  for (const row of rest) {
    let [end, high] = [taken, ordered.length];
    while (end < high) {
      const middle = (end + high) >>> 1;
      if (compare(ordered[middle], row) <= 0) end = middle + 1;
      else high = middle;
    }
    order.set(ordered.subarray(taken, end), placed);
    placed += end - taken;
    taken = end;
    order[placed++] = row;
  }
  order.set(ordered.subarray(taken), placed);
  dropped.postMessage(null, [ordered.buffer]);
  const ranks = new Uint32Array(rows);
  let rank = 0;
  for (let i = 0; i < rows; i++) {
    if (i > 0 && compare(order[i - 1], order[i]) !== 0) rank++;
    ranks[order[i]] = rank;
  }
  dropped.postMessage(null, [order.buffer, plain.buffer, lengths.buffer]);
  return ranks;
}
