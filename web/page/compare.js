// The comparison with an earlier roster: after a run, a second control
// takes an earlier soldier.dat, which an engine of its own lists and pairs
// with the soldiers of the run (compare_worker.js); the page shows the
// counts of each change and the rule, offers the comparison as a file, and
// shows it in the table, with the table's sorting, search and Show list.
'use strict';

const CHANGES = [
  ['joined', 'Joined', 'who joined'], ['gone', 'Gone', 'who are gone'], ['died', 'Died', 'who died'],
  ['promoted', 'Promoted', 'who were promoted'], ['demoted', 'Demoted', 'who were demoted'],
  ['changed', 'Changed otherwise', 'changed otherwise'], ['unchanged', 'Unchanged', 'unchanged'],
];

// The run's table compared with (the soldiers'), the comparison under way
// and the one shown.
const comparing = { soldiers: null, rosterName: '', worker: null, shown: null, url: '' };

// After a run: the soldiers' table, which an earlier roster is compared with.
function offerComparison(soldiers, rosterName) {
  endComparison();
  comparing.soldiers = soldiers;
  comparing.rosterName = rosterName;
  $('comparison-status').textContent = '';
  $('compare').hidden = false;
}

// A new run, or a new comparison: the last one's worker, table and link go.
function endComparison() {
  if (comparing.worker) comparing.worker.terminate();
  comparing.worker = null;
  if (comparing.shown) {
    if (table === comparing.shown) switchTable(comparing.soldiers);
    dropShelved(comparing.shown);
  }
  comparing.shown = null;
  if (comparing.url) URL.revokeObjectURL(comparing.url);
  comparing.url = '';
  $('comparison').hidden = true;
  $('table-choice').hidden = true;
  $('comparison-link').removeAttribute('href');
  $('comparison-link').removeAttribute('download');
}

function compareWith(file, chosen) {
  const { soldiers } = comparing;
  if (!soldiers) return;
  endComparison();
  const { data } = soldiers;
  $('comparison-status').textContent = `Comparing ${file.name} with ${comparing.rosterName}…`;
  const worker = new Worker(scriptUrl('engine'));
  const helper = startTableWorker();
  comparing.worker = worker;
  const stop = () => {
    worker.terminate();
    if (comparing.worker === worker) comparing.worker = null;
  };
  // What could not be made is said; a table not shown takes its worker along.
  const fail = (text) => {
    stop();
    $('comparison-status').textContent = text;
    document.body.dataset.comparisonFile = 'failed';
    if (comparing.shown && comparing.shown.finder === helper.worker) return;
    helper.worker.terminate();
    document.body.dataset.comparison = 'failed';
  };
  worker.onmessage = ({ data: message }) => {
    if (comparing.worker !== worker) return;
    if (message.kind === 'compared') {
      showComparison(file, message, helper, chosen);
    } else if (message.kind === 'ranks') {
      if (comparing.shown) comparing.shown.finder.postMessage({ kind: 'ranks', ranks: message.ranks }, [message.ranks.buffer]);
    } else if (message.kind === 'comparison-file') {
      comparing.url = URL.createObjectURL(message.file);
      $('comparison-link').href = comparing.url;
      $('comparison-link').download = 'comparison.cdf';
      $('comparison-size').textContent = `(${sizeText(message.file.size)})`;
      $('comparison-save').hidden = false;
      document.body.dataset.comparisonFile = 'ready';
      document.body.dataset.comparisonFileMs = String(Math.round(performance.now() - chosen));
      // Its memory is freed once the page has drawn the comparison.
      later(stop);
    } else {
      fail(`The page could not compare ${file.name}: ${message.message}.`);
    }
  };
  worker.onerror = (event) => {
    event.preventDefault();
    fail(`The page could not compare ${file.name}: ${event.message || 'the comparison stopped'}.`);
  };
  document.body.dataset.comparison = 'running';
  document.body.dataset.comparisonFile = '';
  worker.postMessage({ kind: 'compare', roster: file, rows: data.rows, namesSize: data.names.length,
    texts: data.texts });
  sendRows(worker, data);
}

// Rows copied to the worker at a time, and in a task.
const ROWS_PIECE = 1024 * 1024;
const ROWS_TASK = 4 * 1024 * 1024;

// The soldiers' rows go to the comparison's worker as copies of a megabyte,
// a few to a task: copied whole in one message, a million soldiers' kept
// the page busy for 65 ms.
function sendRows(worker, data) {
  const parts = [];
  for (let at = 0; at < data.names.length; at += ROWS_PIECE) {
    parts.push({ part: 'names', at, values: data.names.subarray(at, at + ROWS_PIECE) });
  }
  data.numbers.forEach((values, slot) => parts.push({ part: 'numbers', slot, values }));
  data.textIndexes.forEach((values, slot) => parts.push({ part: 'textIndexes', slot, values }));
  const next = () => {
    if (comparing.worker !== worker) return;
    let copied = 0;
    while (parts.length && copied < ROWS_TASK) {
      const { values, ...part } = parts.shift();
      // A copy of the part alone: a view would take its whole buffer along.
      const copy = values.slice();
      // Counted before it goes: a buffer handed over has no bytes left.
      copied += copy.byteLength;
      worker.postMessage({ kind: 'later-rows', ...part, values: copy }, [copy.buffer]);
    }
    if (parts.length) setTimeout(next);
    else worker.postMessage({ kind: 'later-rows', part: 'done' });
  };
  next();
}

function showComparison(file, message, helper, chosen) {
  const { counts } = message;
  const data = message.table;
  const kinds = new Map(data.texts.map((text, index) => [text, index]));
  const changeSlot = data.columns.find((column) => column.heading === 'Change').slot;
  data.changes = true;
  data.title = `Changes from ${file.name} to ${comparing.rosterName}`;
  data.order = `in the order of ${comparing.rosterName}, then those gone`;
  data.shows = {
    options: [['all', 'Every soldier', 'every soldier'], ...CHANGES.map(([kind, label, words]) =>
      [kind, label, words])],
    kindOf: (show) => kinds.get(show),
  };
  // The Show list chooses by the change, a text of the table.
  data.kinds = data.textIndexes[changeSlot].slice();
  const seconds = ((performance.now() - chosen) / 1000).toFixed(2);
  $('comparison-heading').textContent = `Changes since ${file.name}`;
  $('comparison-status').textContent = `${file.name} compared with ${comparing.rosterName} in ${seconds} s.`;
  document.body.dataset.comparedMs = String(Math.round(performance.now() - chosen));
  $('comparison-counts').replaceChildren(...CHANGES.map(([kind, label]) => {
    const item = document.createElement('li');
    const number = paragraph(count.format(counts[kind]), 'strong');
    number.dataset.change = kind;
    item.append(number, ` ${label.toLowerCase()}`);
    return item;
  }));
  $('comparison-save').hidden = true;
  $('comparison').hidden = false;
  const choice = $('table-choice');
  choice.hidden = false;
  $('show-soldiers-text').textContent = `Soldiers of ${comparing.rosterName}`;
  $('show-changes-text').textContent = `Changes since ${file.name}`;
  comparing.shown = showTable(data, message.glyphs, helper);
  $('show-changes').checked = true;
  // The comparison's table measured, then its rows drawn, in tasks of their own.
  later(measureTable, () => {
    applyView();
    document.body.dataset.comparison = 'shown';
  });
}

$('earlier-input').addEventListener('change', (event) => {
  const [file] = event.target.files;
  if (file) compareWith(file, event.timeStamp);
  event.target.value = '';
});
$('table-choice').addEventListener('change', () => {
  const wanted = $('show-changes').checked ? comparing.shown : comparing.soldiers;
  if (wanted) switchTable(wanted);
});
