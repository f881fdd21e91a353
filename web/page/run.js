// The page's run: takes a roster, runs the converter on it in a worker, and
// shows what the run gave.
'use strict';

// Rosters below this size convert too fast for a progress bar to help.
const PROGRESS_FROM = 4 * 1024 * 1024;
let running = null;  // {worker, file, tableWorkers} of the run in progress
const ending = [];  // how to end the workers of runs that are over
let linkUrls = [];

function setState(state) {
  document.body.dataset.state = state;
}

// Bytes as code page 437's glyphs, as a terminal shows them; CR LF ends a
// line. Every glyph is one UTF-16 unit.
function decodeText(glyphs, bytes) {
  const units = glyphs.map((glyph) => glyph.charCodeAt(0));
  const text = new Uint16Array(bytes.length);
  let length = 0;
  for (let i = 0; i < bytes.length; i++) {
    if (bytes[i] === 13 && bytes[i + 1] === 10) {
      text[length++] = 10;
      i++;
    } else {
      text[length++] = units[bytes[i]];
    }
  }
  return new TextDecoder('utf-16le').decode(text.subarray(0, length));
}

function showText(preId, noteId, text, shownBytes, totalBytes) {
  $(preId).textContent = text;
  const note = $(noteId);
  note.hidden = shownBytes >= totalBytes;
  note.textContent = `The first ${sizeText(shownBytes)} of ${sizeText(totalBytes)} are shown; the download holds all.`;
}

function resetPage() {
  steps = [];
  for (const end of ending.splice(0)) end();
  for (const url of linkUrls) URL.revokeObjectURL(url);
  linkUrls = [];
  for (const id of ['failure', 'downloads', 'results', 'texts', 'progress-box']) $(id).hidden = true;
  $('report-link').removeAttribute('href');
  $('export-link').removeAttribute('href');
  dropTable();
}

// `chosen` is when the user chose the file (the event's time), which the
// reported time counts from.
function choose(file, chosen) {
  const replaced = running;
  if (replaced) {
    replaced.worker.terminate();
    for (const tableWorker of Object.values(replaced.tableWorkers.workers)) tableWorker.terminate();
  }
  running = null;
  resetPage();
  setState('running');
  $('status').textContent = `Converting ${file.name} (${sizeText(file.size)})…`;
  const note = $('replaced-note');
  note.hidden = !replaced;
  // One roster at a time: a file chosen during a run replaces it.
  if (replaced) note.textContent = `The run on ${replaced.file.name} was stopped: ${file.name} replaced it.`;
  $('progress').value = 0;
  $('progress-box').hidden = file.size < PROGRESS_FROM;
  const worker = new Worker(scriptUrl('engine'));
  const run = { worker, file, tableWorkers: startTableWorkers() };
  running = run;
  worker.onmessage = (event) => {
    if (running !== run) return;
    const message = event.data;
    if (message.kind === 'progress') {
      $('progress').value = file.size === 0 ? 1 : message.position / file.size;
      return;
    }
    running = null;
    const tabled = message.kind === 'done' && message.status === 0;
    if (!tabled) for (const tableWorker of Object.values(run.tableWorkers.workers)) tableWorker.terminate();
    if (message.kind === 'done') {
      finish(file, message, chosen, tabled ? run.tableWorkers : null);
    } else {
      fail(`The page could not convert ${file.name}: ${message.message}.`);
    }
    // Ending a worker frees its memory, hundreds of megabytes after a large
    // run, and while the system does so the page waits for memory of its
    // own: it ends once the page has drawn what the run gave.
    const end = () => worker.terminate();
    ending.push(end);
    later(end);
  };
  worker.onerror = (event) => {
    event.preventDefault();
    if (running !== run) return;
    worker.terminate();
    for (const tableWorker of Object.values(run.tableWorkers.workers)) tableWorker.terminate();
    running = null;
    fail(`The page could not convert ${file.name}: ${event.message || 'the converter stopped'}.`);
  };
  const storage = /(?:^#|&)storage=(\d+)/.exec(location.hash);
  const { ports } = run.tableWorkers;
  worker.postMessage({ roster: file, storageLimit: storage ? Number(storage[1]) : undefined, tablePorts: ports },
    ports);
}

function fail(text) {
  $('progress-box').hidden = true;
  $('status').textContent = text;
  setState('error');
}

function offerFiles(message, failed) {
  const links = [['report-link', 'report-size', message.report], ['export-link', 'export-size', message.export]];
  for (const [linkId, sizeId, blob] of links) {
    const url = URL.createObjectURL(blob);
    linkUrls.push(url);
    $(linkId).href = url;
    $(sizeId).textContent = `(${sizeText(blob.size)}${failed ? ', as the failed run left it' : ''})`;
  }
  $('downloads-heading').textContent = failed ? 'The files as the failed run left them' : 'Your files';
  $('downloads').hidden = false;
}
function finish(file, message, chosen, tableWorkers) {
  $('progress-box').hidden = true;
  const failed = message.status !== 0;
  offerFiles(message, failed);
  // What the user waits for: from the choice to both links.
  const elapsed = performance.now() - chosen;
  const seconds = (elapsed / 1000).toFixed(2);
  document.body.dataset.elapsedMs = String(Math.round(elapsed));
  if (failed) {
    showFailure(message);
    $('status').textContent = `The run on ${file.name} failed after ${seconds} s.`;
  } else {
    // What the run found of the roster, as the program says it after a run.
    const notes = message.notes.map((text) => ` Note: ${text}.`).join('');
    $('status').textContent = `${file.name} converted in ${seconds} s: both files are ready.${notes}`;
  }
  // The rest in tasks of their own, so that none keeps the page busy long.
  const { glyphs } = message;
  later(() => {
    if (!failed) showTable(message.table, glyphs, tableWorkers);
  }, () => {
    // The rows in a task of their own: laying out the table takes a while.
    if (!failed) applyView(true);
  }, () => {
    showText('report-text', 'report-note', decodeText(glyphs, message.reportHead), message.reportHead.length,
      message.report.size);
    showText('listing-text', 'listing-note', decodeText(glyphs, message.listingHead),
      message.listingHead.length, message.listingSize);
    $('texts').hidden = false;
  }, () => setState(failed ? 'failed' : 'done'));
}

// Runs each step in a task of its own, after the page has drawn what the
// one before changed (a hidden page draws nothing, and does not wait for
// it); a new run drops the steps of the one before.
let steps = [];
function later(...added) {
  const first = steps.length === 0;
  steps.push(...added);
  if (first) afterDrawing(nextStep);
}
function afterDrawing(then) {
  if (document.hidden) setTimeout(then);
  else requestAnimationFrame(() => setTimeout(then));
}
function nextStep() {
  const step = steps.shift();
  if (step) step();
  if (steps.length) afterDrawing(nextStep);
}

$('roster-input').addEventListener('change', (event) => {
  const [file] = event.target.files;
  if (file) choose(file, event.timeStamp);
  // Choosing the same file again must start a new run.
  event.target.value = '';
});

const zone = $('drop-zone');
zone.addEventListener('dragover', (event) => {
  event.preventDefault();
  zone.classList.add('dragging');
});
zone.addEventListener('dragleave', () => zone.classList.remove('dragging'));
zone.addEventListener('drop', (event) => {
  event.preventDefault();
  zone.classList.remove('dragging');
  const [file] = event.dataTransfer.files;
  if (file) choose(file, event.timeStamp);
});
// A file dropped beside the zone must not make the browser leave the page.
window.addEventListener('dragover', (event) => event.preventDefault());
window.addEventListener('drop', (event) => event.preventDefault());
