// The table of soldiers: its workers, its windowed rows, its scrolling, the
// keyboard's moves through it as a grid, its sorting and its search. The
// data stay in the arrays the run filled (the names' bytes, and a column per
// slot of the numbers and of the indexes of the table texts); the document
// holds only the rows in view and a few around them. Which soldiers are
// shown, in which order, is worked out in a worker (table_worker.js); names
// are found here, where they are held, a slice of time at a time.
'use strict';

const FULL_LABELS = { TimeUnits: 'Time Units' };
const OVERSCAN = 3;
const ROWS_MADE_AT_ONCE = 12;
// Browsers cap an element's height (17 to 33 million pixels, and at a
// zoom the cap counts device pixels); past this the table's height maps
// onto the scroller's: one to one for EDGE pixels at either end, in
// proportion between.
const MAX_SCROLL_HEIGHT = 8e6;
const EDGE = 50000;
// A scroll by more than this many views at once is a jump (the scroll bar's
// thumb dragged, where a pixel of it is thousands of the scroller's; End on
// the scroller), which goes to the place in proportion; less is a step (the
// wheel, a key, a finger, the bar's arrows and track), which moves the rows
// by as much as it moved the scroller.
const JUMP = 3;
const narrowLayout = window.matchMedia('(max-width: 40rem)');

// The table shown, and the run's others: the soldiers' while a comparison
// with an earlier roster is shown, each with its own worker and state.
let table = null;
const shelved = [];

function dropTable() {
  for (const ended of shelved.splice(0)) ended.finder.terminate();
  if (!table) return;
  table.finder.terminate();
  table = null;
  $('table-body').replaceChildren();
  $('table-body').style.height = '';
  $('soldier-table').removeAttribute('tabindex');
}

// A table of the run that is not shown, ended.
function dropShelved(ended) {
  const at = shelved.indexOf(ended);
  if (at < 0) return;
  shelved.splice(at, 1);
  ended.finder.terminate();
}

// What the Show list offers for the soldiers, and the kind of soldier
// (table_worker.js) each choice lets through; a comparison's table brings
// its own.
const SOLDIERS_SHOWN = {
  options: [['all', 'Living and dead', 'living and dead'], ['living', 'Living only', 'living only'],
    ['dead', 'Dead only', 'dead only']],
  kindOf: (show) => (show === 'dead' ? 1 : 0),
};

// The worker of the table of a run, started with the run: what it answers
// before the table is shown waits for it.
function startTableWorker() {
  const worker = new Worker(scriptUrl('table'));
  const early = [];
  worker.onmessage = (event) => {
    if (table && table.finder === worker) tableAnswered(event);
    else early.push(event);
  };
  return { worker, early };
}

function columnOf(column, index) {
  const label = FULL_LABELS[column.heading] || column.heading;
  let kind = 'col-text';
  if (column.form === 'name') kind = 'col-name';
  else if (column.form === 'number') kind = column.withText === undefined ? 'col-number' : 'col-with-text';
  // A comparison's change of a number: "+3", "-1".
  if (column.form === 'change') return { ...column, index, label: `${label} change`, kind: 'col-number' };
  return { ...column, index, label, kind };
}

function showTable(data, glyphs, helper) {
  const columns = data.columns.map(columnOf);
  const collator = new Intl.Collator(undefined, { sensitivity: 'base' });
  const byText = data.texts.map((text, i) => i).sort((a, b) => collator.compare(data.texts[a], data.texts[b]));
  const textPlaces = new Uint8Array(Math.max(1, data.texts.length));
  byText.forEach((text, place) => { textPlaces[text] = place; });
  const made = {
    data, glyphs, columns, textPlaces,
    shows: data.shows || SOLDIERS_SHOWN,
    view: null,       // the soldiers shown, in their order; null for all of them in the file's order
    shown: data.rows,
    sort: null,       // {column, ascending} once sorted
    sortId: 0,        // of the sort asked of the finder last
    asked: null,      // the view asked for and not yet shown: {id, sort}
    request: 0,
    query: '',
    show: 'all',
    searching: null,  // the search under way: {query, cancelled}
    ...foldedBytes(glyphs),
    open: -1,         // the soldier whose row is open (narrow screens)
    openAt: -1,
    rowHeight: 0,
    openExtra: 0,
    rows: new Map(),  // place in the view -> its row in the document
    pool: [],
    // Where the view of the rows starts, in pixels from the top of the first
    // row; the scroller's place as last seen, and as last set here.
    contentTop: 0,
    lastPlace: 0,
    placed: NaN,
    map: null,
    // The grid's focus: a position in the view (-1 for the headings) and a
    // column; the element that holds it in the document, if any.
    focus: { position: data.rows > 0 ? 0 : -1, column: 0 },
    focusHolder: null,
    finder: helper.worker,
    early: helper.early,
  };
  // What the worker needs of the table, handed over: the page keeps none of
  // it. The kind of each soldier the Show list chooses by: for the
  // soldiers, 1 for the dead.
  // A comparison's names' places come later (compare_worker.js).
  const kinds = data.kinds || data.dead;
  const { ranks } = data;
  made.finder.postMessage({ kind: 'table', kinds, ranks }, ranks ? [kinds.buffer, ranks.buffer] : [kinds.buffer]);
  delete data.kinds;
  delete data.dead;
  delete data.ranks;
  if (!data.changes) {
    const dead = data.rows - data.living;
    $('summary').textContent = `${counted(data.rows, 'soldier', 'soldiers')} read: ` +
      `${count.format(data.living)} living, ${count.format(dead)} dead.`;
  }
  switchTable(made, true);
  $('results').hidden = false;
  return made;
}

// The sizes the first drawing of the rows needs, measured on one row, the
// box as tall as the rows will make it: that drawing, in a task of its
// own, then lays out nothing. A new table is measured in a task of its own
// after it is first drawn: measured in showTable's task, the layout of all
// it showed was forced there (45 to 60 ms at four times slower).
function measureTable() {
  const body = $('table-body');
  body.replaceChildren();
  body.style.height = `${Math.min(MAX_SCROLL_HEIGHT, table.shown * (table.rowHeight || 30))}px`;
  if (table.shown > 0 && !table.rowHeight) {
    const probe = table.pool.pop() || makeRow();
    fillRow(probe, soldierAt(0), 0);
    body.append(probe);
    table.rowHeight = probe.getBoundingClientRect().height;
    probe.remove();
    probe.soldier = undefined;
    table.pool.push(probe);
  }
  sizes.box = $('table-scroll').clientHeight;
  sizes.head = $('table-head').getBoundingClientRect().height;
}

// Shows another table of the run in the one the page has, as it was left;
// the one shown before waits, shelved. `fresh` for a table not yet drawn.
function switchTable(to, fresh = false) {
  if (to === table) return;
  if (table) {
    for (const row of table.rows.values()) {
      sized.unobserve(row);
      table.pool.push(row);
    }
    table.rows = new Map();
    shelved.push(table);
  }
  if (shelved.includes(to)) shelved.splice(shelved.indexOf(to), 1);
  table = to;
  $('table-body').replaceChildren();
  $('soldier-table').classList.toggle('changes', Boolean(table.data.changes));
  $('search').value = table.query;
  $('show').replaceChildren(...table.shows.options.map(([value, label]) => {
    const option = paragraph(label, 'option');
    option.value = value;
    return option;
  }));
  $('show').value = table.show;
  buildHead();
  // What its worker answered while it was shelved.
  for (const event of table.early.splice(0)) tableAnswered(event);
  if (!fresh) {
    measureTable();
    applyView();
  }
}

function tableAnswered({ data: answer }) {
  if (answer.kind === 'view') viewArrived(answer);
}

function isDead(soldier) {
  const { data } = table;
  return data.numbers[data.rankSlot][soldier] === data.deadRank;
}

function nameOf(soldier) {
  return nameIn(table.data, table.glyphs, soldier);
}

function nameIn(data, glyphs, soldier) {
  const start = soldier * data.nameLength;
  let end = start + data.nameLength;
  // The padding of the name is not part of it.
  while (end > start && data.names[end - 1] === 0x20) end--;
  let text = '';
  for (let i = start; i < end; i++) text += glyphs[data.names[i]];
  return text;
}

function valueOf(column, soldier) {
  const { data } = table;
  if (column.form === 'name') return nameOf(soldier);
  if (column.form === 'text') return data.texts[data.textIndexes[column.slot][soldier]];
  const number = data.numbers[column.slot][soldier];
  if (column.form === 'change') {
    if (number === data.noChange) return '';
    return number > 0 ? `+${number}` : String(number);
  }
  if (column.withText === undefined) return String(number);
  // As the report writes it: "Sergeant (2)".
  return `${data.texts[data.textIndexes[column.withText][soldier]]} (${number})`;
}

function buildHead() {
  const head = $('table-head');
  head.replaceChildren(...table.columns.map((column) => {
    const cell = document.createElement('th');
    cell.scope = 'col';
    cell.setAttribute('role', 'columnheader');
    cell.className = column.kind;
    const button = document.createElement('button');
    button.type = 'button';
    button.tabIndex = -1;
    button.append(column.label);
    // The arrow is for the eye; aria-sort tells the rest.
    const arrow = paragraph('', 'span');
    arrow.className = 'arrow';
    arrow.setAttribute('aria-hidden', 'true');
    button.append(arrow);
    button.addEventListener('click', () => sortBy(column.index));
    cell.append(button);
    return cell;
  }));
  showSortState();
}

function showSortState() {
  const { sort, columns } = table;
  $('table-head').querySelectorAll('th').forEach((cell, index) => {
    const sorted = sort && sort.column === index;
    if (sorted) cell.setAttribute('aria-sort', sort.ascending ? 'ascending' : 'descending');
    else cell.removeAttribute('aria-sort');
    cell.querySelector('.arrow').textContent = sorted ? (sort.ascending ? '▲' : '▼') : '';
  });
  const shown = table.shows.options.find(([value]) => value === table.show)[2];
  const order = sort ? `sorted by ${columns[sort.column].label}, ${sort.ascending ? 'ascending' : 'descending'}`
    : table.data.order || 'in the order of soldier.dat';
  $('table-caption').textContent = `${table.data.title || 'Soldiers'}, ${shown}, ${order}`;
  // Pressed, it keeps the focus: a disabled button would drop it.
  $('file-order').setAttribute('aria-disabled', String(!sort));
}

// The sort of a column, as the finder takes it: its values copied (a
// column of the table is a few megabytes at most).
function sortOf(index, ascending) {
  const column = table.columns[index];
  const { data } = table;
  if (column.form === 'name') return { by: 'name', ascending };
  if (column.form === 'text') {
    return { by: 'values', values: data.textIndexes[column.slot].slice(), places: table.textPlaces, ascending };
  }
  if (column.form === 'change') {
    // Changes of 16-bit numbers reach 17 bits; a soldier without one comes
    // last either way.
    const numbers = data.numbers[column.slot];
    const keys = new Uint32Array(data.rows);
    for (let soldier = 0; soldier < data.rows; soldier++) {
      const number = numbers[soldier];
      keys[soldier] = number === data.noChange ? 2 ** 17 + 1 : ascending ? number + 65536 : 65536 - number;
    }
    return { by: 'keys', values: keys, count: 2 ** 17 + 2 };
  }
  return { by: 'values', values: data.numbers[column.slot].slice(), ascending };
}

function sortBy(index) {
  const ascending = table.sort && table.sort.column === index ? !table.sort.ascending : true;
  askView({ sort: { column: index, ascending } });
}

// The soldiers sorted by a column and shown as chosen, the search cleared
// (the summary's leaders, shown in the table).
function sortAndShow(index, ascending, show) {
  table.show = show;
  $('show').value = show;
  if (table.searching) table.searching.cancelled = true;
  table.searching = null;
  table.query = '';
  $('search').value = '';
  askView({ sort: { column: index, ascending }, matches: null, query: '' });
}

function fileOrder() {
  if (table.sort || (table.asked && table.asked.sort)) askView({ sort: null });
}

// Finding names, with letter case and accents folded: each byte stands for
// the first byte whose glyph folds as its own does.
const fold = (text) => text.normalize('NFD').replace(/\p{M}/gu, '').toLowerCase();

function foldedBytes(glyphs) {
  const byteOfFold = new Map();
  const canonical = new Uint8Array(256);
  glyphs.forEach((glyph, byte) => {
    const key = fold(glyph);
    if (!byteOfFold.has(key)) byteOfFold.set(key, byte);
    canonical[byte] = byteOfFold.get(key);
  });
  return { byteOfFold, canonical };
}

// Rows looked through before the search sees whether its time is up.
const SEARCH_STEP = 4096;
// The time a search takes of the page at once, in ms.
const SEARCH_SLICE = 8;

// The soldiers whose name holds the query: looked for here, where the names
// are, a slice of time at a time, so that the page answers the keys
// meanwhile; a new query ends the search before it.
function seek(query) {
  if (table.searching) table.searching.cancelled = true;
  const wanted = query.trim();
  table.query = wanted;
  if (wanted === '') {
    table.searching = null;
    askView({ matches: null, query: '' });
    return;
  }
  const search = { query: wanted, cancelled: false };
  table.searching = search;
  $('soldier-table').setAttribute('aria-busy', 'true');
  const { data, canonical, byteOfFold } = table;
  const { names, nameLength, rows } = data;
  const matches = new Uint8Array(rows);
  const pattern = [];
  for (const character of fold(wanted)) {
    const byte = byteOfFold.get(character);
    // No name holds a character no glyph folds to.
    if (byte === undefined) {
      askView({ matches, query: wanted });
      return;
    }
    pattern.push(byte);
  }
  const [first, size] = [pattern[0], pattern.length];
  let row = 0;
  const step = () => {
    if (search.cancelled) return;
    const until = performance.now() + SEARCH_SLICE;
    while (row < rows && performance.now() < until) {
      const stop = Math.min(rows, row + SEARCH_STEP);
      for (; row < stop; row++) {
        const start = row * nameLength;
        let end = start + nameLength;
        while (end > start && names[end - 1] === 0x20) end--;
        for (let at = start; at <= end - size; at++) {
          if (canonical[names[at]] !== first) continue;
          let i = 1;
          while (i < size && canonical[names[at + i]] === pattern[i]) i++;
          if (i === size) {
            matches[row] = 1;
            break;
          }
        }
      }
    }
    if (row < rows) setTimeout(step);
    else {
      table.searching = null;
      askView({ matches, query: wanted });
    }
  };
  step();
}

// Asks the worker for the soldiers to show: those of the sort (the one
// given, or else the one shown) that the search (the matches given with the
// query they are of, or else those shown) and the choice of living or dead
// let through.
function askView(change = {}) {
  const { show } = table;
  const message = { kind: 'view', id: ++table.request, wanted: show === 'all' ? -1 : table.shows.kindOf(show) };
  const handed = [];
  const before = table.asked || { sort: table.sort, query: table.shownQuery || '' };
  let { sort, query } = before;
  if ('sort' in change) {
    sort = change.sort;
    message.sortId = ++table.sortId;
    message.sort = sort && sortOf(sort.column, sort.ascending);
    if (message.sort && message.sort.values) handed.push(message.sort.values.buffer);
  } else {
    message.sortId = table.sortId;
  }
  if ('matches' in change) {
    query = change.query;
    message.matches = change.matches;
    if (change.matches) handed.push(change.matches.buffer);
  }
  table.asked = { id: message.id, sort, query };
  $('soldier-table').setAttribute('aria-busy', 'true');
  table.finder.postMessage(message, handed);
}

function viewArrived(answer) {
  if (!table.asked || answer.id !== table.asked.id) return;
  table.sort = table.asked.sort;
  table.shownQuery = table.asked.query;
  table.asked = null;
  if (table.view) dropped.postMessage(null, [table.view.buffer]);
  table.view = answer.view;
  table.shown = answer.shown;
  applyView();
}

// A new view of the soldiers: drawn from its top.
function applyView() {
  const all = table.data.rows;
  table.open = -1;
  table.openAt = -1;
  if (!table.searching) $('soldier-table').removeAttribute('aria-busy');
  table.contentTop = 0;
  setScroll(0);
  table.focus.position = Math.min(table.focus.position, table.shown - 1);
  $('soldier-table').setAttribute('aria-rowcount', String(table.shown + 1));
  // Which search the view shows (for a test to wait on).
  $('table-count').dataset.query = table.shownQuery || '';
  $('table-count').textContent = table.shown === all ? `${counted(all, 'soldier', 'soldiers')} shown.`
    : `${count.format(table.shown)} of ${counted(all, 'soldier', 'soldiers')} shown.`;
  showSortState();
  render();
}

function soldierAt(position) {
  return table.view ? table.view[position] : position;
}

// The table's rows are not laid out as a table's (style.css): their roles
// say what they are.
function makeRow() {
  const row = document.createElement('tr');
  row.setAttribute('role', 'row');
  for (const column of table.columns) {
    const cell = document.createElement('td');
    cell.setAttribute('role', 'gridcell');
    cell.className = column.kind;
    cell.tabIndex = -1;
    if (column.form === 'name') {
      const text = paragraph('', 'span');
      text.className = 'name name-text';
      const button = document.createElement('button');
      button.type = 'button';
      button.className = 'open-row';
      button.tabIndex = -1;
      button.setAttribute('aria-expanded', 'false');
      const disclosure = paragraph('', 'span');
      disclosure.className = 'disclosure';
      disclosure.setAttribute('aria-hidden', 'true');
      const buttonName = paragraph('', 'span');
      buttonName.className = 'name';
      button.append(disclosure, buttonName);
      button.addEventListener('click', () => toggleRow(row.soldier, row.position));
      cell.append(text, button);
    } else {
      // The label shows only when a row opens on a narrow screen, drawn by
      // the style and hidden from a screen reader, which has the column's
      // heading. The cell holds its value alone: few elements to a row
      // keep drawing rows quick.
      cell.dataset.label = column.label;
      cell.append('');
    }
    row.append(cell);
  }
  return row;
}

// A name of blanks alone shows as words of the page's own, set apart, so
// that its cell and its button are never empty.
const NO_NAME = 'no name, only blanks';

function fillRow(row, soldier, position) {
  row.position = position;
  row.setAttribute('aria-rowindex', String(position + 2));
  if (row.soldier !== soldier) {
    row.soldier = soldier;
    row.classList.toggle('dead', isDead(soldier));
    table.columns.forEach((column, index) => {
      const cell = row.cells[index];
      const value = valueOf(column, soldier);
      if (column.form === 'name') {
        cell.classList.toggle('no-name', value === '');
        cell.firstChild.textContent = value || NO_NAME;
        cell.lastChild.lastChild.textContent = value || NO_NAME;
      } else {
        cell.firstChild.data = value;
      }
    });
  }
  const open = table.open === soldier;
  const button = row.cells[0].lastChild;
  if (row.classList.contains('open') !== open) {
    row.classList.toggle('open', open);
    if (button.hasAttribute('aria-expanded')) button.setAttribute('aria-expanded', String(open));
    // A soldier's row opens into the soldier's card.
    if (!table.data.changes) showCardInRow(row, open ? soldier : -1);
  }
  // A wide screen's name opens a dialog, a narrow one's the row.
  const popup = !narrowLayout.matches && !table.data.changes;
  if (button.hasAttribute('aria-haspopup') !== popup) {
    if (popup) {
      button.setAttribute('aria-haspopup', 'dialog');
      button.removeAttribute('aria-expanded');
    } else {
      button.removeAttribute('aria-haspopup');
      button.setAttribute('aria-expanded', String(open));
    }
  }
}


function toggleRow(soldier, position) {
  // On a wide screen the soldier's card opens over the page.
  if (!narrowLayout.matches && !table.data.changes) {
    openCard(soldier, position);
    return;
  }
  const closing = table.open === soldier;
  table.open = closing ? -1 : soldier;
  table.openAt = closing ? -1 : position;
  render();
}

// Where the rows of the view lie, in pixels from the top of the first; one
// row (the open one) may be taller than the rest.
function layout() {
  const rowHeight = table.rowHeight || 30;
  const openAt = table.open < 0 ? -1 : table.openAt;
  const extra = openAt < 0 ? 0 : table.openExtra;
  return {
    rowHeight,
    height: table.shown * rowHeight + extra,
    top: (position) => position * rowHeight + (openAt >= 0 && position > openAt ? extra : 0),
    bottom: (position) => (position + 1) * rowHeight + (openAt >= 0 && position >= openAt ? extra : 0),
    at(y) {
      if (openAt >= 0 && y >= (openAt + 1) * rowHeight) {
        return y < (openAt + 1) * rowHeight + extra ? openAt : Math.floor((y - extra) / rowHeight);
      }
      return Math.floor(y / rowHeight);
    },
  };
}

// The most the scroller may be, in CSS pixels: the browsers' cap counts
// device pixels at a zoom.
function scrollCap() {
  return Math.min(MAX_SCROLL_HEIGHT, 2 * MAX_SCROLL_HEIGHT / Math.max(1, window.devicePixelRatio || 1));
}

// How the rows' height (content) maps onto the scroller's (place): one to
// one while it fits; else one to one near either end, in proportion between.
function scrollMap(height, view) {
  const cap = scrollCap();
  if (height <= cap) {
    return { height, scaled: false, maxPlace: Math.max(0, height - view), toPlace: (y) => y, toContent: (p) => p };
  }
  const maxContent = height - view;
  const maxPlace = cap - view;
  const edge = Math.min(EDGE, maxPlace / 4);
  const scale = (maxContent - 2 * edge) / (maxPlace - 2 * edge);
  return {
    height: cap,
    scaled: true,
    edge,
    maxContent,
    maxPlace,
    toPlace(y) {
      if (y <= edge) return y;
      if (y >= maxContent - edge) return maxPlace - (maxContent - y);
      return edge + (y - edge) / scale;
    },
    toContent(p) {
      if (p <= edge) return p;
      if (p >= maxPlace - edge) return maxContent - (maxPlace - p);
      return edge + (p - edge) * scale;
    },
  };
}

// The sizes drawing the rows needs, as the browser last laid them out:
// told by observers, never asked for while drawing, which would make the
// browser lay out the page there and then.
const sizes = { box: 0, head: 0 };
const sized = new ResizeObserver((entries) => {
  let changed = false;
  for (const entry of entries) {
    const { blockSize } = entry.borderBoxSize[0];
    if (entry.target === $('table-head')) {
      changed = changed || sizes.head !== blockSize;
      sizes.head = blockSize;
    } else if (entry.target === $('table-scroll')) {
      // The box's height inside its borders and scroll bar.
      const inner = entry.target.clientHeight;
      changed = changed || sizes.box !== inner;
      sizes.box = inner;
    } else if (table && entry.target.parentElement) {
      changed = rowMeasured(entry.target, blockSize) || changed;
    }
  }
  if (changed && table) queueRender();
});
sized.observe($('table-scroll'));
sized.observe($('table-head'));

// The headings stay at the top of the box on a wide screen, over the rows;
// on a narrow one they scroll away with them.
function headOffset() {
  return narrowLayout.matches ? sizes.head : 0;
}

function viewHeight() {
  const rowHeight = table.rowHeight || 30;
  return Math.max(rowHeight, sizes.box - (narrowLayout.matches ? 0 : sizes.head));
}

// The scroller's place, in pixels of the rows' part of it.
function placeNow(box) {
  return Math.max(0, box.scrollTop - headOffset());
}

function setScroll(place) {
  const box = $('table-scroll');
  table.placed = place;
  table.lastPlace = place;
  box.scrollTop = place + (place > 0 ? headOffset() : 0);
}

function scrolled() {
  if (!table) return;
  const box = $('table-scroll');
  const place = placeNow(box);
  const map = table.map;
  if (!map || !map.scaled) {
    table.contentTop = place;
  } else if (Math.abs(place - table.placed) < 1) {
    // Where this page put it.
  } else if (place <= 0 || place >= map.maxPlace - 1) {
    // At either end the rows are at theirs: steps that moved the rows
    // further than the scroller must not leave the last soldiers beyond
    // its reach (End, or the wheel run to the bottom).
    table.contentTop = place <= 0 ? 0 : map.maxContent;
  } else {
    const moved = place - table.lastPlace;
    if (Math.abs(moved) > JUMP * viewHeight()) {
      table.contentTop = map.toContent(place);
    } else {
      table.contentTop = Math.min(map.maxContent, Math.max(0, table.contentTop + moved));
      // Steps in the middle part move the rows further than the scroller
      // would in proportion: near an end the two must agree again at once,
      // elsewhere when the scrolling stops.
      const near = place <= map.edge || place >= map.maxPlace - map.edge;
      if (near && Math.abs(map.toPlace(table.contentTop) - place) >= 1) requestAnimationFrame(agree);
      else agreeLater();
    }
  }
  table.lastPlace = place;
  table.placed = NaN;
  queueRender();
}

let agreeing = 0;
function agreeLater() {
  clearTimeout(agreeing);
  agreeing = setTimeout(agree, 400);
}

// The scroller put where the rows shown are, in proportion, and the rows
// moved with it before the page is drawn again: the eye sees nothing move.
function agree() {
  clearTimeout(agreeing);
  if (!table || !table.map || !table.map.scaled) return;
  const place = table.map.toPlace(table.contentTop);
  if (Math.abs(place - table.lastPlace) < 1) return;
  setScroll(place);
  render();
}

let renderQueued = false;
function queueRender() {
  if (renderQueued) return;
  renderQueued = true;
  requestAnimationFrame(() => {
    renderQueued = false;
    if (table) render();
  });
}

// Draws the rows in view from what it knows: the scroller's place as last
// seen or set, and the sizes last told. Nothing here makes the browser lay
// the page out. Gives whether a row shows another soldier now.
function render() {
  const box = $('table-scroll');
  const body = $('table-body');
  const shape = layout();
  const rowCount = table.shown;
  const view = viewHeight();
  const map = scrollMap(shape.height, view);
  table.map = map;
  if (!map.scaled) table.contentTop = Math.min(table.lastPlace, map.maxPlace);
  const contentTop = Math.min(Math.max(0, table.contentTop), Math.max(0, shape.height - view));
  // The rows lie where the scroller is now: after steps in a scaled
  // scroller that is off its place in proportion until the two agree.
  const place = Math.min(map.scaled ? table.lastPlace : contentTop, map.maxPlace);
  const first = Math.min(Math.max(0, rowCount - 1), shape.at(contentTop));
  let from = Math.max(0, first - OVERSCAN);
  let to = Math.min(rowCount, shape.at(contentTop + view) + 1 + OVERSCAN);
  // Each row drawn lies where the scroller's place puts it, none above the
  // top of the rows' part of the scroller.
  const placeOf = (position) => place + shape.top(position) - contentTop;
  while (placeOf(from) < 0 && from < first) from++;
  // Rows are kept by their place in the view: a new order or search fills
  // the same rows anew, and a scroll moves only those that leave at one end
  // to the other; after a jump, where none stays, the rows there take the
  // new places as they stand. A focus in a row that leaves or takes another
  // place waits in the table itself.
  const old = table.rows;
  const staying = [...old.keys()].some((position) => position >= from && position < to);
  const kept = new Map();
  const reused = staying ? [] : [...old.entries()].sort(([a], [b]) => a - b).map(([, row]) => row);
  const park = (row) => {
    if (row.contains(document.activeElement)) {
      table.parked = true;
      $('soldier-table').focus({ preventScroll: true });
    }
  };
  for (const [position, row] of old) {
    if (staying && position >= from && position < to) {
      kept.set(position, row);
    } else {
      park(row);
      if (staying || reused.indexOf(row) >= to - from) {
        row.remove();
        sized.unobserve(row);
        table.pool.push(row);
      }
    }
  }
  // The rows kept are one stretch, in order: new rows go before or after
  // it, so that the document reads in the view's order.
  let next = kept.size ? kept.get(Math.min(...kept.keys())) : null;
  // Rows made anew are laid out slowly (a dozen took a slowed page some
  // 40 ms): a drawing makes a few, and the next the rest.
  let made = 0;
  let redrawn = false;
  for (let position = from; position < to; position++) {
    let row = kept.get(position) || reused[position - from];
    if (kept.has(position)) {
      next = null;
    } else if (row) {
      kept.set(position, row);
    } else {
      if (table.pool.length === 0 && made === ROWS_MADE_AT_ONCE) {
        to = position;
        requestAnimationFrame(() => setTimeout(() => { if (table) render(); }));
        break;
      }
      if (table.pool.length === 0) made++;
      row = table.pool.pop() || makeRow();
      kept.set(position, row);
      body.insertBefore(row, next);
      sized.observe(row);
    }
    if (row.soldier !== soldierAt(position)) redrawn = true;
    fillRow(row, soldierAt(position), position);
    // Placed alone, out of the flow: a row that stays where it was is not
    // laid out or painted again as the others come and go.
    const at = placeOf(position);
    if (row.placedAt !== at) {
      row.style.top = `${at}px`;
      row.placedAt = at;
    }
  }
  table.rows = kept;
  const height = `${map.height}px`;
  if (body.style.height !== height) body.style.height = height;
  holdFocus(redrawn);
  // What scrolls a cell into view keeps it clear of the headings over the rows.
  const padding = narrowLayout.matches ? '' : `${sizes.head}px`;
  if (box.style.scrollPaddingTop !== padding) box.style.scrollPaddingTop = padding;
  return redrawn;
}

// Row heights follow the layout and the font: the observer tells them for
// the rows drawn. Gives whether they changed; the rows shown stay in view.
function rowMeasured(row, height) {
  let changed = false;
  if (row.classList.contains('open')) {
    if (table.rowHeight && Math.abs(height - table.rowHeight - table.openExtra) > 0.01) {
      table.openExtra = height - table.rowHeight;
      changed = true;
    }
  } else if (Math.abs(height - table.rowHeight) > 0.01) {
    if (table.rowHeight) table.contentTop *= height / table.rowHeight;
    table.rowHeight = height;
    changed = true;
  }
  if (changed && table.map && table.map.scaled) requestAnimationFrame(agree);
  return changed;
}

// The grid: one cell at a time takes the focus (a roving tab stop); the
// others are reached with the arrows, Home and End, PageUp and PageDown.

// The columns a row shows now: on a narrow screen a row shows its name and
// rank until it opens.
function shownColumns(position) {
  if (!narrowLayout.matches || (position >= 0 && table.openAt === position && table.open >= 0)) {
    return table.columns.map((column) => column.index);
  }
  if (position < 0) return table.columns.map((column) => column.index);
  return table.columns.filter((column) => column.kind === 'col-name' || column.kind === 'col-with-text')
    .map((column) => column.index);
}

// The element that takes the focus for a cell, if it is in the document:
// a heading's button, a cell, or on a narrow screen the name's button.
function focusTarget({ position, column }) {
  if (position < 0) return $('table-head').cells[column].querySelector('button');
  const row = table.rows.get(position);
  if (!row) return null;
  const cell = row.cells[column];
  return narrowLayout.matches && table.columns[column].form === 'name' ? cell.querySelector('.open-row') : cell;
}

// The focus cell is the grid's tab stop; where it is not drawn, the table
// itself is, and brings it back.
function holdFocus(redrawn = false) {
  const holder = focusTarget(table.focus);
  if (holder !== table.focusHolder) {
    if (table.focusHolder) table.focusHolder.tabIndex = -1;
    if (holder) holder.tabIndex = 0;
    table.focusHolder = holder;
  }
  const grid = $('soldier-table');
  grid.tabIndex = holder ? -1 : 0;
  // The focus that waited in the table goes back to its cell once it is
  // drawn: where rows were drawn anew, after the browser has laid them out
  // (a focus makes it lay them out there and then).
  if (holder && document.activeElement === grid && table.parked) {
    const back = () => {
      if (!table || !table.parked || document.activeElement !== grid || focusTarget(table.focus) !== holder) return;
      holder.focus({ preventScroll: true });
      table.parked = false;
    };
    if (redrawn) afterDrawing(back);
    else back();
  }
}

// Scrolls the focus cell's row into view, and the scroller to the rows'
// place when `moved` (the view moved first).
function showFocusRow(moved = false) {
  const { position } = table.focus;
  const box = $('table-scroll');
  if (position < 0) {
    if (narrowLayout.matches) {
      table.contentTop = 0;
      setScroll(0);
    }
    return;
  }
  const shape = layout();
  const view = viewHeight();
  const top = shape.top(position);
  const bottom = shape.bottom(position);
  let contentTop = table.contentTop;
  if (top < contentTop) contentTop = top;
  else if (bottom > contentTop + view) contentTop = bottom - view;
  if (!moved && contentTop === table.contentTop && table.rows.has(position)) return;
  table.contentTop = contentTop;
  const map = scrollMap(shape.height, view);
  table.map = map;
  setScroll(map.toPlace(contentTop));
}

// Moves the focus to a cell, the rows `paged` rows on with it first (a
// page's keys move the view as far as the focus).
function moveFocus(position, column, paged = 0) {
  const columns = shownColumns(position);
  table.focus = {
    position: Math.max(-1, Math.min(table.shown - 1, position)),
    column: columns.includes(column) ? column : columns[0],
  };
  if (paged) {
    const shape = layout();
    const most = Math.max(0, shape.height - viewHeight());
    table.contentTop = Math.min(most, Math.max(0, table.contentTop + paged * shape.rowHeight));
  }
  showFocusRow(paged !== 0);
  const redrawn = render();
  const holder = focusTarget(table.focus);
  if (!holder) return;
  // Sideways in the box, and the box in the window; the headings and the
  // name column stay over the rows, and the box's scroll padding keeps the
  // cell clear of them. Where rows were drawn anew, once they are drawn:
  // the focus and the scroll make the browser lay the rows out there and
  // then, and a slowed page took over 100 ms for it after a jump.
  const show = () => {
    if (focusTarget(table.focus) !== holder) return;
    holder.focus({ preventScroll: true });
    holder.scrollIntoView({ block: 'nearest', inline: 'nearest' });
  };
  if (redrawn) afterDrawing(show);
  else show();
}

function pageRows() {
  return Math.max(1, Math.floor(viewHeight() / (table.rowHeight || 30)) - 1);
}

// What a cell holds, as the eye reads it: for Ctrl+C.
function cellText({ position, column }) {
  if (position < 0) return table.columns[column].label;
  return valueOf(table.columns[column], soldierAt(position));
}

function copyCell() {
  const text = cellText(table.focus);
  if (navigator.clipboard) navigator.clipboard.writeText(text).catch(() => copyByCommand(text));
  else copyByCommand(text);
}

// Where the clipboard's own interface is refused: the copy command, given
// the text as it copies.
function copyByCommand(text) {
  const give = (event) => {
    event.clipboardData.setData('text/plain', text);
    event.preventDefault();
  };
  document.addEventListener('copy', give, { once: true });
  document.execCommand('copy');
  document.removeEventListener('copy', give);
}

function gridKey(event) {
  if (!table || event.altKey) return;
  const { position, column } = table.focus;
  const columns = shownColumns(position);
  const at = columns.indexOf(column);
  const control = event.ctrlKey || event.metaKey;
  if (control && event.key.toLowerCase() === 'c' && !event.shiftKey) {
    // A selection made with the mouse is copied as the browser copies it.
    if (String(window.getSelection()) !== '') return;
    event.preventDefault();
    copyCell();
    return;
  }
  if (event.shiftKey) return;
  let target = null;
  switch (event.key) {
    case 'ArrowDown': target = [position + 1, column]; break;
    case 'ArrowUp': target = [position - 1, column]; break;
    case 'ArrowRight': target = [position, columns[Math.min(columns.length - 1, at + 1)]]; break;
    case 'ArrowLeft': target = [position, columns[Math.max(0, at - 1)]]; break;
    case 'Home': target = control ? [table.shown > 0 ? 0 : -1, column] : [position, columns[0]]; break;
    case 'End': target = control ? [table.shown - 1, column] : [position, columns[columns.length - 1]]; break;
    case 'PageDown': target = [Math.max(0, position) + pageRows(), column, pageRows()]; break;
    case 'PageUp': target = [Math.max(0, position - pageRows()), column, -pageRows()]; break;
    default: return;
  }
  event.preventDefault();
  if (target[0] < 0 && position < 0 && event.key === 'ArrowUp') return;
  moveFocus(...target);
}

// The focus taken by a click or by Tab: the grid's focus cell follows it;
// the table itself, reached by Tab, hands it to the focus cell.
function gridFocused(event) {
  if (!table) return;
  const grid = $('soldier-table');
  if (event.target === grid) {
    if (!table.parked) moveFocus(table.focus.position, table.focus.column);
    return;
  }
  const cell = event.target.closest('td, th');
  if (!cell) return;
  const row = cell.parentElement;
  const position = row.parentElement.tagName === 'THEAD' ? -1 : row.position;
  if (position === undefined) return;
  table.focus = { position, column: cell.cellIndex };
  table.parked = false;
  holdFocus();
}

$('table-scroll').addEventListener('scroll', scrolled, { passive: true });
$('table-scroll').addEventListener('scrollend', () => { if (table) agree(); });
window.addEventListener('resize', () => { if (table) queueRender(); });
narrowLayout.addEventListener('change', () => {
  if (!table) return;
  table.open = -1;
  table.openAt = -1;
  queueRender();
});
$('soldier-table').addEventListener('keydown', gridKey);
$('soldier-table').addEventListener('focusin', gridFocused);
// The focus leaving the table: it no longer waits there.
$('soldier-table').addEventListener('focusout', (event) => {
  if (table && !event.currentTarget.contains(event.relatedTarget)) table.parked = false;
});
$('search').addEventListener('input', (event) => { if (table) seek(event.target.value); });
$('show').addEventListener('change', (event) => {
  if (!table) return;
  table.show = event.target.value;
  askView();
});
$('file-order').addEventListener('click', () => { if (table) fileOrder(); });
