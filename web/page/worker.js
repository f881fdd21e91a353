// One run of the converter, away from the page so that it never freezes.
// createMustersEngine, the engine's factory, and ENGINE_WASM, its WebAssembly
// gzip-compressed in base64, stand before this script in the same worker. The page sends
// {roster: File, storageLimit?}; the worker answers with progress messages,
// the chunks of soldier.txt and soldier.cdf as they are written ('chunk',
// and 'emptied' when a file is emptied), then 'files' (the run's status,
// its failures and the first bytes of its texts) and 'done', which hands
// the page the table's arrays and the summary the engine counted of them
// (page_summary.h) after a good run (or one 'error').
// collation.js stands before this script.
'use strict';

// Bytes of the texts the page shows.
const TEXT_LIMIT = 64 * 1024;
const STANDARD_OUTPUT = '<standard output>';
const NO_MEMORY = 'there is not enough memory for a roster of this size';

// What the engine hands over of each file as it writes it: the file's first
// bytes and its size here, and its chunks, copied, to the page, which makes
// them Blobs (standard output's are not kept). Blobs made here would keep
// their bytes in this worker too until the run ends and its event loop
// turns again: at 1,000,000 records about 70 MiB.
class Collected {
  constructor(name, keep) {
    this.name = name;
    this.keep = keep;
    this.head = new Uint8Array(0);
    this.size = 0;
  }

  add(bytes) {
    if (this.head.length < TEXT_LIMIT) {
      const head = new Uint8Array(Math.min(TEXT_LIMIT, this.head.length + bytes.length));
      head.set(this.head);
      head.set(bytes.subarray(0, head.length - this.head.length), this.head.length);
      this.head = head;
    }
    if (this.keep) {
      const copy = bytes.slice();
      self.postMessage({ kind: 'chunk', file: this.name, bytes: copy }, [copy.buffer]);
    }
    this.size += bytes.length;
  }
}

// The table's rows as the engine hands them over, a chunk at a time, in
// arrays made for every record of the roster: pages of them that no row
// reaches are never touched, so they take no memory. The names' bytes, 26 a
// soldier; then the numbers and the text indexes, each a column per slot.
class Rows {
  constructor(capacity) {
    this.capacity = capacity;
    this.count = 0;
    this.names = null;
    this.numbers = null;
    this.textIndexes = null;
  }

  // `count` rows: [address, size] of their names, of their numbers and of
  // their text indexes, each slot's column after the one before.
  add(engine, count, [namesAt, namesSize], [numbersAt, numbersSize], [textsAt, textsSize]) {
    if (count === 0) return;
    if (!this.names) {
      try {
        this.names = new Uint8Array(this.capacity * (namesSize / count));
        this.numbers = new Int16Array(this.capacity * (numbersSize / count));
        this.textIndexes = new Uint8Array(this.capacity * (textsSize / count));
      } catch (error) {
        if (error instanceof RangeError) throw new Error(NO_MEMORY);
        throw error;
      }
    }
    const buffer = engine.HEAPU8.buffer;
    this.names.set(new Uint8Array(buffer, namesAt >>> 0, namesSize >>> 0), this.count * (namesSize / count));
    const columns = (into, from) => {
      for (let slot = 0; slot < from.length / count; slot++) {
        into.set(from.subarray(slot * count, (slot + 1) * count), slot * this.capacity + this.count);
      }
    };
    columns(this.numbers, new Int16Array(buffer, numbersAt >>> 0, numbersSize >>> 0));
    columns(this.textIndexes, new Uint8Array(buffer, textsAt >>> 0, textsSize >>> 0));
    this.count += count;
  }

  // The names of the rows there are, and a column of them per slot.
  taken(nameLength, numberSlots, textSlots) {
    const columns = (array, slots, Type) => Array.from({ length: slots }, (_, slot) =>
      (array ? array.subarray(slot * this.capacity, slot * this.capacity + this.count) : new Type(0)));
    return {
      names: this.names ? this.names.subarray(0, this.count * nameLength) : new Uint8Array(0),
      numbers: columns(this.numbers, numberSlots, Int16Array),
      textIndexes: columns(this.textIndexes, textSlots, Uint8Array),
    };
  }

  // What holds them, to be handed over.
  buffers() {
    return [this.names, this.numbers, this.textIndexes].filter((array) => array).map((array) => array.buffer);
  }
}

function textAt(engine, address, size) {
  return new TextDecoder().decode(engine.HEAPU8.subarray(address >>> 0, (address >>> 0) + (size >>> 0)));
}

// The chunks of `output` (0 standard output, 1 soldier.txt, 2 soldier.cdf)
// that the engine still holds.
function outputPieces(engine, output) {
  const at = (engine._musters_pieces(output) >>> 0) / 4;
  const words = engine.HEAPU32;
  const pieces = [];
  for (let i = 0; i < words[at]; i++) {
    const address = words[at + 1 + 2 * i];
    pieces.push(engine.HEAPU8.subarray(address, address + words[at + 2 + 2 * i]));
  }
  return pieces;
}

// A port that nothing reads: what is handed to it is gone at once.
const dropped = (() => {
  const channel = new MessageChannel();
  channel.port2.close();
  return channel.port1;
})();

// What the engine reads of the roster, straight from the file chosen: a
// window of it at a time, never the whole copied in.
function readRoster(roster, position, address, length) {
  try {
    const bytes = new Uint8Array(new FileReaderSync().readAsArrayBuffer(roster.slice(position, position + length)));
    const read = bytes.length;
    engine.HEAPU8.set(bytes, address >>> 0);
    // Its memory given back now, not when the collector runs, which it
    // seldom does while the run keeps this worker busy: the windows of a
    // large roster would pile up to tens of megabytes.
    dropped.postMessage(null, [bytes.buffer]);
    return read;
  } catch (error) {
    return -1;  // the engine says the file cannot be read
  }
}

let engine = null;  // kept to the end: the page ends the worker when it is idle

// A new engine, told what to call as it works.
async function startEngine(callbacks) {
  const compressed = new Blob([Uint8Array.from(atob(ENGINE_WASM), (c) => c.charCodeAt(0))]);
  const wasm = await new Response(compressed.stream().pipeThrough(new DecompressionStream('gzip'))).arrayBuffer();
  return createMustersEngine({ wasmBinary: new Uint8Array(wasm), ...callbacks });
}

async function convert({ roster, storageLimit }) {
  const files = new Map();
  const collected = (name) => {
    if (!files.has(name)) files.set(name, new Collected(name, name !== STANDARD_OUTPUT));
    return files.get(name);
  };
  engine = await startEngine({
    onRosterRead: (position) => self.postMessage({ kind: 'progress', position }),
    onFileChunk: (name, nameSize, address, size) => {
      const file = textAt(engine, name, nameSize);
      collected(file).add(engine.HEAPU8.subarray(address >>> 0, (address >>> 0) + size));
    },
    onFileEmptied: (name, nameSize) => {
      const file = textAt(engine, name, nameSize);
      files.delete(file);
      self.postMessage({ kind: 'emptied', file });
    },
    onRows: (count, ...parts) => rows.add(engine, count, ...parts),
    readRoster: (position, address, length) => readRoster(roster, position, address, length),
  });
  // The engine's sizes are 32-bit; a larger file would be taken for a smaller one.
  if (roster.size > 0xFFFFFFFF) throw new Error('the roster is larger than the page can hold (4 GiB)');
  const rows = new Rows(engine._musters_rows_at_most(roster.size) >>> 0);
  if (!engine._musters_prepare(roster.size)) throw new Error(NO_MEMORY);
  if (storageLimit !== undefined) engine._musters_limit_storage(storageLimit);
  const status = engine._musters_run();
  // Each call into the engine may grow its memory, which detaches every view
  // taken before: each piece is taken before the next call.
  const [listing, report, exported] = [STANDARD_OUTPUT, 'soldier.txt', 'soldier.cdf'].map((name, output) => {
    const file = collected(name);
    for (const piece of outputPieces(engine, output)) file.add(piece);
    return file;
  });
  const glyphs = textAt(engine, engine._musters_glyphs(), engine._musters_glyphs_size()).split('\0').slice(0, 256);
  const description = JSON.parse(textAt(engine, engine._musters_description(),
    engine._musters_description_size()));
  // The files first: the page offers them while the table is made ready.
  self.postMessage({
    kind: 'files',
    status,
    glyphs,
    failures: description.failures,
    notes: description.notes,
    listingSize: listing.size,
    listingHead: listing.head,
    reportSize: report.size,
    reportHead: report.head,
    exportSize: exported.size,
  });
  if (status !== 0) {
    self.postMessage({ kind: 'done', table: null });
    return;
  }
  const { names, numbers, textIndexes } = rows.taken(description.nameLength, description.numberSlots,
    description.textSlots);
  // Who is dead, and where each name comes in their order, for the table's
  // worker, which holds no copy of the names.
  const dead = new Uint8Array(description.rows);
  const rankColumn = numbers[description.rankSlot];
  for (let soldier = 0; soldier < dead.length; soldier++) dead[soldier] = rankColumn[soldier] === description.deadRank;
  const ranks = collateNames(names, description.nameLength, description.rows, glyphs);
  const table = {
    columns: description.columns,
    texts: description.texts,
    rows: description.rows,
    living: description.living,
    rankSlot: description.rankSlot,
    deadRank: description.deadRank,
    nameLength: description.nameLength,
    names,
    numbers,
    textIndexes,
    dead,
    ranks,
    summary: JSON.parse(textAt(engine, engine._musters_summary(), engine._musters_summary_size())),
  };
  self.postMessage({ kind: 'done', table }, [...rows.buffers(), dead.buffer, ranks.buffer]);
}

self.onmessage = (event) => {
  // A comparison with an earlier roster is compare_worker.js's.
  if (event.data.kind === 'later-rows') {
    takeLaterRows(event.data);
    return;
  }
  (event.data.kind === 'compare' ? compare : convert)(event.data).catch((error) => {
    self.postMessage({ kind: 'error', message: String((error && error.message) || error) });
  });
};
