// A comparison with an earlier roster, in an engine's worker of its own
// (after worker.js, whose engine it starts and whose roster it loads). The
// page sends {kind: 'compare', roster: File (the earlier roster), rows,
// namesSize, texts}, then the table of the roster converted in
// pieces: {kind: 'later-rows', part: 'names', at, values}, {part: 'numbers'
// or 'textIndexes', slot, values}, and {part: 'done'}. The engine lists the
// earlier roster with the program's own reading and decoding, writes
// nothing, and pairs its soldiers with the later ones (page_compare.h). The
// worker answers {kind: 'compared', table, glyphs, counts}, then {kind:
// 'comparison-file', file} (a Blob in the form of soldier.cdf), or one
// 'error'. The names' places in their collation (collation.js), for the
// worker of the page's table, follow the table as {kind: 'ranks', ranks}:
// the table is shown meanwhile, and only a sort by name waits for them.
'use strict';

// The later roster's rows as they come, and the promise of them all.
const later = { names: null, numbers: [], textIndexes: [], done: null, arrived: null };
later.done = new Promise((resolve) => { later.arrived = resolve; });

function takeLaterRows({ part, at, slot, values }) {
  if (part === 'done') later.arrived();
  else if (part === 'names') later.names.set(values, at);
  else later[part][slot] = values;
}

// The later roster's rows, copied into the engine's memory.
function putLaterRows() {
  const texts = new TextEncoder().encode(later.texts.map((text) => `${text}\0`).join(''));
  const at = engine._musters_later_area(later.rows, texts.length) >>> 0;
  if (at === 0) throw new Error(NO_MEMORY);
  const [names, numbers, textIndexes, textsAt] = engine.HEAPU32.subarray(at / 4, at / 4 + 4);
  engine.HEAPU8.set(later.names, names);
  later.numbers.forEach((column, slot) => engine.HEAP16.set(column, numbers / 2 + slot * later.rows));
  later.textIndexes.forEach((column, slot) => engine.HEAPU8.set(column, textIndexes + slot * later.rows));
  engine.HEAPU8.set(texts, textsAt);
}

// The comparison's table, copied out of the engine: its names, then a
// column per slot of its numbers (32-bit: a change can exceed 16 bits)
// and of its text indexes.
function comparedTable(words) {
  const [descriptionAt, descriptionSize, namesAt, namesSize, numbersAt, numbersSize, textsAt, textsSize] = words;
  const description = JSON.parse(textAt(engine, descriptionAt, descriptionSize));
  const { rows } = description;
  const numbers = new Int32Array(engine.HEAPU8.slice(numbersAt, numbersAt + numbersSize).buffer);
  const textIndexes = engine.HEAPU8.slice(textsAt, textsAt + textsSize);
  const columns = (array) => Array.from({ length: rows ? array.length / rows : 0 },
    (_, slot) => array.subarray(slot * rows, (slot + 1) * rows));
  return {
    description,
    table: {
      columns: description.columns,
      texts: description.texts,
      rows,
      rankSlot: description.rankSlot,
      deadRank: description.deadRank,
      nameLength: description.nameLength,
      noChange: description.noChange,
      names: engine.HEAPU8.slice(namesAt, namesAt + namesSize),
      numbers: columns(numbers),
      textIndexes: columns(textIndexes),
    },
  };
}

async function compare({ roster, rows, namesSize, texts }) {
  later.rows = rows;
  later.texts = texts;
  later.names = new Uint8Array(namesSize);
  const parts = [];
  engine = await startEngine({
    onRosterRead: () => {},
    onFileChunk: () => {},
    onFileEmptied: () => {},
    onRows: () => {},  // the earlier roster's rows stay in the engine
    onComparisonText: (address, size) => {
      parts.push(new Blob([engine.HEAPU8.subarray(address >>> 0, (address >>> 0) + size)]));
    },
    readRoster: (position, address, length) => readRoster(roster, position, address, length),
  });
  if (roster.size > 0xFFFFFFFF) throw new Error('the roster is larger than the page can hold (4 GiB)');
  if (!engine._musters_prepare(roster.size)) throw new Error(NO_MEMORY);
  if (!engine._musters_list_roster()) {
    const { failures } = JSON.parse(textAt(engine, engine._musters_description(), engine._musters_description_size()));
    throw new Error(failures.map((failure) => failure.reason || failure.message).join('; ') ||
      'the roster could not be read');
  }
  await later.done;
  putLaterRows();
  const at = engine._musters_compare() >>> 0;
  if (at === 0) throw new Error(NO_MEMORY);
  const { description, table } = comparedTable(Array.from(engine.HEAPU32.subarray(at / 4, at / 4 + 8)));
  const glyphs = textAt(engine, engine._musters_glyphs(), engine._musters_glyphs_size()).split('\0').slice(0, 256);
  const names = table.names.slice();
  const handed = [table.names.buffer, table.numbers.length ? table.numbers[0].buffer : null,
    table.textIndexes.length ? table.textIndexes[0].buffer : null].filter((buffer) => buffer);
  self.postMessage({ kind: 'compared', table, glyphs, counts: description.counts }, handed);
  const ranks = collateNames(names, table.nameLength, table.rows, glyphs);
  self.postMessage({ kind: 'ranks', ranks }, [ranks.buffer]);
  if (!engine._musters_write_comparison()) throw new Error(NO_MEMORY);
  const file = new Blob(parts, { type: 'text/csv' });
  // As for a run's files: the link waits for nothing once the Blob is taken.
  if (file.size) await file.slice(file.size - 1).arrayBuffer();
  self.postMessage({ kind: 'comparison-file', file });
}
