// The page's run: takes a roster, runs the converter on it in a worker, and
// shows what the run gave.
'use strict';

const PARTS_MADE_ONE = 16;
// Rosters below this size convert too fast for a progress bar to help.
const PROGRESS_FROM = 4 * 1024 * 1024;
let running = null;  // {worker, file, tableWorker} of the run in progress
let latest = null;  // the run of the file chosen last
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

// Lines of a text laid out together: the browser lays out only the parts
// near the view (laid out at once, the 64 KiB of a report held a slowed
// page for over 200 ms).
const TEXT_PART_LINES = 64;

function showText(preId, noteId, text, shownBytes, totalBytes) {
  const lines = text.split('\n');
  const parts = [];
  for (let at = 0; at < lines.length; at += TEXT_PART_LINES) {
    const part = document.createElement('div');
    part.className = 'text-part';
    const taken = lines.slice(at, at + TEXT_PART_LINES);
    // Each part but the last ends its last line: the text is the same.
    part.textContent = taken.join('\n') + (at + TEXT_PART_LINES < lines.length ? '\n' : '');
    part.style.containIntrinsicBlockSize = `auto ${taken.length * 1.5}em`;
    parts.push(part);
  }
  $(preId).replaceChildren(...parts);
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
  endComparison();
  $('compare').hidden = true;
  $('roster-summary').replaceChildren();
  if ($('card-dialog').open) $('card-dialog').close();
  dropTable();
}

// `chosen` is when the user chose the file (the event's time), which the
// reported time counts from.
function choose(file, chosen) {
  const replaced = running;
  if (replaced) {
    replaced.worker.terminate();
    replaced.tableWorker.worker.terminate();
  }
  running = null;
  resetPage();
  setState('running');
  $('status').textContent = `Converting ${file.name} (${sizeText(file.size)})…`;
  const note = $('replaced-note');
  note.hidden = !replaced;
  // One roster at a time: a file chosen during a run replaces it.
  if (replaced) {
    note.textContent = replaced.file.name === file.name
      ? `The run on the ${file.name} chosen before was stopped: the one chosen now replaced it.`
      : `The run on ${replaced.file.name} was stopped: ${file.name} replaced it.`;
  }
  $('progress').value = 0;
  $('progress-box').hidden = file.size < PROGRESS_FROM;
  const worker = new Worker(scriptUrl('engine'));
  // The chunks of each file written, as Blobs, each sixteen made one as
  // they come: a Blob of a large run's 361 chunks took the slowed page
  // 130 ms to make at once.
  const parts = new Map();
  const run = { worker, file, tableWorker: startTableWorker() };
  running = run;
  latest = run;
  worker.onmessage = async (event) => {
    if (running !== run) return;
    const message = event.data;
    if (message.kind === 'progress') {
      $('progress').value = file.size === 0 ? 1 : message.position / file.size;
      return;
    }
    if (message.kind === 'chunk') {
      if (!parts.has(message.file)) parts.set(message.file, { made: [], coming: [] });
      const part = parts.get(message.file);
      part.coming.push(new Blob([message.bytes]));
      dropped.postMessage(null, [message.bytes.buffer]);
      if (part.coming.length === PARTS_MADE_ONE) part.made.push(new Blob(part.coming.splice(0)));
      return;
    }
    if (message.kind === 'emptied') {
      parts.delete(message.file);
      return;
    }
    if (message.kind === 'files') {
      // Offered at once, while the run's worker makes the table ready.
      run.offered = offerRun(file, message, parts, chosen, run);
      return;
    }
    running = null;
    // Ending a worker frees its memory, and while the system does so the
    // page waits: it ends once the page has drawn what the run gave.
    const end = () => worker.terminate();
    ending.push(end);
    if (message.kind === 'done') {
      if (!message.table) run.tableWorker.worker.terminate();
      const files = await run.offered;
      if (latest !== run) return;  // another file chosen meanwhile
      showRun(file, files, message.table, run.tableWorker, end);
    } else {
      run.tableWorker.worker.terminate();
      fail(`The page could not convert ${file.name}: ${message.message}.`);
      later(end);
    }
  };
  worker.onerror = (event) => {
    event.preventDefault();
    if (running !== run) return;
    worker.terminate();
    run.tableWorker.worker.terminate();
    running = null;
    fail(`The page could not convert ${file.name}: ${event.message || 'the converter stopped'}.`);
  };
  const storage = /(?:^#|&)storage=(\d+)/.exec(location.hash);
  worker.postMessage({ roster: file, storageLimit: storage ? Number(storage[1]) : undefined });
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
// The files of a run, its status and its failures; gives what the run
// said of them.
async function offerRun(file, message, parts, chosen, run) {
  const whole = (name, type) => {
    const part = parts.get(name) || { made: [], coming: [] };
    return new Blob([...part.made, ...part.coming], { type });
  };
  message.report = whole('soldier.txt', 'text/plain');
  message.export = whole('soldier.cdf', 'text/csv');
  parts.clear();
  // The browser takes a Blob's bytes in the background; a link to one not
  // yet taken makes the page wait. Reading its last byte waits here.
  await Promise.all([message.report, message.export].map((blob) => blob.size && blob.slice(blob.size - 1)
    .arrayBuffer()));
  if (latest !== run) return message;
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
  return message;
}

// The rest of what a run gave, each in a task of its own, so that none
// keeps the page busy long: its table, if it has one, with the summary the
// engine counted of it (whose figures are drawn next, in steps of their
// own) and the comparison with an earlier roster; and its texts.
function showRun(file, files, table, tableWorker, endRun) {
  const { glyphs } = files;
  later(() => {
    if (!table) return;
    const soldiers = showTable(table, glyphs, tableWorker);
    glance.soldiers = soldiers;
    offerComparison(soldiers, file.name);
    // The table's first measuring and the summary's figures placed in steps
    // of their own: together, at four times slower, they took 75 ms.
    sooner(measureTable, () => sooner(...showSummary(table, glyphs)));
  }, () => {
    // The rows in a task of their own: laying out the table takes a while.
    if (table) applyView();
  }, endRun, () => {
    showText('report-text', 'report-note', decodeText(glyphs, files.reportHead), files.reportHead.length,
      files.report.size);
    showText('listing-text', 'listing-note', decodeText(glyphs, files.listingHead), files.listingHead.length,
      files.listingSize);
    $('texts').hidden = false;
  }, () => {
    const failed = files.status !== 0;
    setState(failed ? 'failed' : 'done');
    leadToResults(failed);
  });
}

// The focus, left where the roster was chosen, goes to what the run gave:
// the failure, or the files and the table; they come into view.
function leadToResults(failed) {
  const left = document.activeElement;
  if (left && left !== document.body && left !== $('roster-input')) return;
  const heading = $(failed ? 'failure-heading' : 'downloads-heading');
  heading.focus({ preventScroll: true });
  // The table, or the failure, begins in the upper half of the window.
  const shown = $(failed ? 'failure' : 'table-scroll');
  if (shown.getBoundingClientRect().top > window.innerHeight / 2) $('status').scrollIntoView({ block: 'start' });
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
// Steps to run before those waiting.
function sooner(...added) {
  if (steps.length === 0) later(...added);
  else steps.unshift(...added);
}
function nextStep() {
  const step = steps.shift();
  if (step) step();
  if (steps.length) afterDrawing(nextStep);
}

$('roster-input').addEventListener('change', (event) => {
  const [file] = event.target.files;
  if (file) withWorkerSources(() => choose(file, event.timeStamp));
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
  if (file) withWorkerSources(() => choose(file, event.timeStamp));
});
// A file dropped beside the zone must not make the browser leave the page.
window.addEventListener('dragover', (event) => event.preventDefault());
window.addEventListener('drop', (event) => event.preventDefault());
