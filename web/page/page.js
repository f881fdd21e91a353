// The page: takes a roster, runs the converter on it in a worker, and shows
// what the run gave. Roster bytes are only ever set as text, never as markup.
'use strict';

const $ = (id) => document.getElementById(id);

const workerUrl = URL.createObjectURL(new Blob([
  `const ENGINE_WASM = '${$('engine-wasm').textContent.trim()}';\n`,
  $('engine-source').textContent, '\n', $('worker-source').textContent,
], { type: 'text/javascript' }));
const explanations = JSON.parse($('explanations').textContent);
// Rosters below this size convert too fast for a progress bar to help.
const PROGRESS_FROM = 4 * 1024 * 1024;
const NUMERIC_COLUMN = [false, true, true, true, false, true, true, true, true, true, true, true, true];
const REPORT_LINE = /^(.+) in module MUSTERS {2}at address ([0-9A-F]{4}:[0-9A-F]{4})$/;

const count = new Intl.NumberFormat('en');
let running = null;  // the worker of the run in progress
let linkUrls = [];
let rows = [];
let sortState = { column: -1, ascending: true };

function setState(state) {
  document.body.dataset.state = state;
}

function sizeText(bytes) {
  if (bytes < 1024) return `${count.format(bytes)} bytes`;
  if (bytes < 1024 * 1024) return `${(bytes / 1024).toFixed(1)} KiB`;
  return `${(bytes / (1024 * 1024)).toFixed(1)} MiB`;
}

// Code page 437, as the glyphs the engine shows on a terminal.
function glyphDecoder(glyphBytes) {
  const glyphs = new TextDecoder().decode(glyphBytes).split('\0').slice(0, 256);
  return (bytes, keepLineEnds) => {
    const parts = [];
    for (let i = 0; i < bytes.length; i++) {
      if (keepLineEnds && bytes[i] === 13 && bytes[i + 1] === 10) {
        parts.push('\n');
        i++;
      } else {
        parts.push(glyphs[bytes[i]]);
      }
    }
    return parts.join('');
  };
}

function splitFields(bytes) {
  const fields = [];
  let start = 0;
  for (let i = 0; i < bytes.length; i++) {
    if (bytes[i] === 0) {
      fields.push(bytes.subarray(start, i));
      start = i + 1;
    }
  }
  return fields;
}

function showText(preId, noteId, bytes, totalBytes, decode) {
  $(preId).textContent = decode(bytes, true);
  const note = $(noteId);
  note.hidden = bytes.length >= totalBytes;
  note.textContent = `The first ${sizeText(bytes.length)} of ${sizeText(totalBytes)} are shown; the download holds all.`;
}

function resetPage() {
  for (const url of linkUrls) URL.revokeObjectURL(url);
  linkUrls = [];
  for (const id of ['failure', 'downloads', 'results', 'texts', 'progress-box']) $(id).hidden = true;
  $('report-link').removeAttribute('href');
  $('export-link').removeAttribute('href');
}

function choose(file) {
  if (running) running.terminate();
  resetPage();
  setState('running');
  const started = performance.now();
  $('status').textContent = `Converting ${file.name} (${sizeText(file.size)})…`;
  $('progress').value = 0;
  $('progress-box').hidden = file.size < PROGRESS_FROM;
  const worker = new Worker(workerUrl);
  running = worker;
  worker.onmessage = (event) => {
    const message = event.data;
    if (message.kind === 'progress') {
      $('progress').value = file.size === 0 ? 1 : message.position / file.size;
      return;
    }
    worker.terminate();
    running = null;
    if (message.kind === 'done') {
      finish(file, message, performance.now() - started);
    } else {
      fail(`The page could not convert ${file.name}: ${message.message}.`);
    }
  };
  worker.onerror = (event) => {
    event.preventDefault();
    worker.terminate();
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

function finish(file, message, elapsed) {
  $('progress-box').hidden = true;
  const decode = glyphDecoder(message.glyphs);
  const seconds = (elapsed / 1000).toFixed(2);
  document.body.dataset.elapsedMs = String(Math.round(elapsed));
  offerFiles(message, message.status !== 0);
  showText('report-text', 'report-note', message.reportHead, message.report.size, decode);
  showText('listing-text', 'listing-note', message.listingHead, message.listingSize, decode);
  $('texts').hidden = false;
  if (message.status === 0) {
    showSoldiers(message.soldiers, decode);
    $('status').textContent = `${file.name} converted in ${seconds} s.`;
    setState('done');
  } else {
    showFailure(message, decode);
    $('status').textContent = `The run on ${file.name} failed after ${seconds} s.`;
    setState('failed');
  }
}

function paragraph(text, tag = 'p') {
  const element = document.createElement(tag);
  element.textContent = text;
  return element;
}

function showFailure(message, decode) {
  const box = $('failure-reports');
  box.replaceChildren();
  const messages = [];
  for (const line of decode(message.listingTail, true).split('\n')) {
    const report = REPORT_LINE.exec(line);
    if (!report) continue;
    const shown = paragraph('', 'p');
    shown.className = 'report';
    shown.append(paragraph(line, 'code'));
    box.append(shown);
    if (!messages.includes(report[1])) messages.push(report[1]);
  }
  // A second report of the same kind needs no second explanation.
  for (const text of messages) {
    box.append(paragraph(explanations[text] ? `${text}: ${explanations[text]}` : `${text}.`));
  }
  if (messages.length === 0) box.append(paragraph(`The converter ended with status ${message.status} and no report.`));
  $('failure').hidden = false;
}

function showSoldiers(tableBytes, decode) {
  const fields = splitFields(tableBytes).map((field) => decode(field, false));
  const [listed, living, dead, header] = fields;
  const headings = header.split(', ');
  rows = [];
  const deadNames = [];
  for (let at = 4; at + 14 <= fields.length; at += 14) {
    const row = fields.slice(at + 1, at + 14);
    if (fields[at] === 'L') rows.push(row); else deadNames.push(row[0]);
  }
  $('summary').textContent =
    `${count.format(Number(listed))} soldiers read: ${count.format(Number(living))} living, ` +
    `${count.format(Number(dead))} dead.`;
  buildHead(headings);
  sortState = { column: -1, ascending: true };
  fillBody();
  noteLimit('table-note', rows.length, Number(living), 'living soldiers');
  const list = $('dead-list');
  list.replaceChildren(...deadNames.map((name) => {
    const item = document.createElement('li');
    item.textContent = name.trimEnd();
    return item;
  }));
  if (deadNames.length === 0) {
    const item = document.createElement('li');
    item.textContent = 'None.';
    list.append(item);
  }
  noteLimit('dead-note', deadNames.length, Number(dead), 'dead soldiers');
  $('results').hidden = false;
}

function noteLimit(noteId, shown, all, what) {
  const note = $(noteId);
  note.hidden = shown >= all;
  note.textContent = `The first ${count.format(shown)} of ${count.format(all)} ${what} are shown; the files hold all.`;
}

function buildHead(headings) {
  const head = $('table-head');
  head.replaceChildren(...headings.map((heading, column) => {
    const cell = document.createElement('th');
    cell.scope = 'col';
    cell.setAttribute('aria-sort', 'none');
    const button = document.createElement('button');
    button.type = 'button';
    button.textContent = heading;
    button.addEventListener('click', () => sortBy(column));
    cell.append(button);
    return cell;
  }));
}

function sortBy(column) {
  const ascending = sortState.column === column ? !sortState.ascending : true;
  sortState = { column, ascending };
  const direction = ascending ? 1 : -1;
  const compare = NUMERIC_COLUMN[column]
    ? (a, b) => (Number(a[column]) - Number(b[column])) * direction
    : (a, b) => (a[column] < b[column] ? -1 : a[column] > b[column] ? 1 : 0) * direction;
  rows.sort(compare);
  $('table-head').querySelectorAll('th').forEach((cell, index) => {
    cell.setAttribute('aria-sort', index !== column ? 'none' : ascending ? 'ascending' : 'descending');
  });
  fillBody();
}

function fillBody() {
  const body = document.createDocumentFragment();
  for (const row of rows) {
    const line = document.createElement('tr');
    row.forEach((value, column) => {
      const cell = document.createElement('td');
      cell.textContent = column === 0 ? value : value.trim();
      if (column === 0) cell.className = 'name';
      else if (NUMERIC_COLUMN[column]) cell.className = 'number';
      line.append(cell);
    });
    body.append(line);
  }
  $('table-body').replaceChildren(body);
}

$('choose-button').addEventListener('click', () => $('roster-input').click());
$('roster-input').addEventListener('change', (event) => {
  const [file] = event.target.files;
  if (file) choose(file);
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
  if (file) choose(file);
});
// A file dropped beside the zone must not make the browser leave the page.
window.addEventListener('dragover', (event) => event.preventDefault());
window.addEventListener('drop', (event) => event.preventDefault());
