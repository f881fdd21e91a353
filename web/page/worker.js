// One run of the converter, away from the page so that it never freezes.
// createMustersEngine, the engine's factory, and ENGINE_WASM, its WebAssembly
// in base64, stand before this script in the same worker. The page sends {roster: File, storageLimit?}; the worker
// answers with progress messages and then one 'done' (or 'error').
'use strict';

// Rows of each kind the page tabulates, and bytes of the texts it shows.
const TABLE_LIMIT = 10000;
const TEXT_LIMIT = 64 * 1024;
// The roster is copied into the engine in slices, not as a second whole.
const SLICE = 8 * 1024 * 1024;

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

function totalSize(pieces) {
  return pieces.reduce((sum, piece) => sum + piece.length, 0);
}

// A copy of the bytes from `start` to at most `start + limit`.
function copyRange(pieces, start, limit) {
  const size = totalSize(pieces);
  const from = Math.min(start, size);
  const copy = new Uint8Array(Math.min(limit, size - from));
  let offset = 0;
  let filled = 0;
  for (const piece of pieces) {
    if (filled === copy.length) break;
    const end = offset + piece.length;
    if (end > from + filled) {
      const begin = from + filled - offset;
      const part = piece.subarray(begin, Math.min(piece.length, begin + copy.length - filled));
      copy.set(part, filled);
      filled += part.length;
    }
    offset = end;
  }
  return copy;
}

function copyBytes(engine, address, size) {
  return engine.HEAPU8.slice(address >>> 0, (address >>> 0) + (size >>> 0));
}

async function loadRoster(engine, roster) {
  // The engine's sizes are 32-bit; a larger file would be taken for a smaller one.
  if (roster.size > 0xFFFFFFFF) throw new Error('the roster is larger than the page can hold (4 GiB)');
  const area = engine._musters_roster_area(roster.size) >>> 0;
  if (area === 0) throw new Error('there is not enough memory for a roster of this size');
  for (let offset = 0; offset < roster.size; offset += SLICE) {
    const bytes = new Uint8Array(await roster.slice(offset, offset + SLICE).arrayBuffer());
    engine.HEAPU8.set(bytes, area + offset);
  }
}

async function convert({ roster, storageLimit }) {
  const engine = await createMustersEngine({
    wasmBinary: Uint8Array.from(atob(ENGINE_WASM), (c) => c.charCodeAt(0)),
    onRosterRead: (position) => self.postMessage({ kind: 'progress', position }),
  });
  await loadRoster(engine, roster);
  if (storageLimit !== undefined) engine._musters_limit_storage(storageLimit);
  const status = engine._musters_run();
  // Each call into the engine may grow its memory, which detaches every view
  // taken before: each output is copied out before the next call.
  const answer = { kind: 'done', status };
  const listing = outputPieces(engine, 0);
  answer.listingSize = totalSize(listing);
  answer.listingHead = copyRange(listing, 0, TEXT_LIMIT);
  // A failure's report stands at the end of standard output.
  answer.listingTail = copyRange(listing, Math.max(0, answer.listingSize - 512), 512);
  const report = outputPieces(engine, 1);
  // A Blob holds a copy: the engine's memory goes with the worker.
  answer.report = new Blob(report, { type: 'text/plain' });
  answer.reportHead = copyRange(report, 0, TEXT_LIMIT);
  answer.export = new Blob(outputPieces(engine, 2), { type: 'text/csv' });
  answer.glyphs = copyBytes(engine, engine._musters_glyphs(), engine._musters_glyphs_size());
  if (status === 0) {
    answer.soldiers = copyBytes(engine, engine._musters_soldiers(TABLE_LIMIT), engine._musters_soldiers_size());
  }
  self.postMessage(answer);
}

self.onmessage = (event) => {
  convert(event.data).catch((error) => {
    self.postMessage({ kind: 'error', message: String((error && error.message) || error) });
  });
};
