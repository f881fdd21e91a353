// The table of soldiers: its workers, its windowed rows, its sorting and
// its search. The data stay in the arrays the run filled (the names' bytes,
// and a column per slot of the numbers and of the indexes of the table
// texts); the document holds only the rows in view and a few around them.
// Orders are arrays of soldiers' indexes: sorting and finding make new ones,
// in workers, and nothing here walks all the soldiers for longer than a few
// milliseconds.

// Headings short enough for every column to fit at 1280 pixels; the full
// label stays in the heading for a screen reader and in the key below.
const SHORT_HEADINGS = {
  Missions: 'Miss.', TimeUnits: 'TU', Stamina: 'Stam.', Health: 'Hlth', Bravery: 'Brav.', Reactions: 'React.',
  'Firing Accuracy': 'Fire', 'Throwing Accuracy': 'Throw', Strength: 'Str.',
};
const FULL_LABELS = { TimeUnits: 'Time Units' };
// Sort keys: a value, then the soldier's index below it, so that ties keep
// the file's order; exact in a double for any roster the page can hold.
const KEY_SPLIT = 2 ** 24;
const OVERSCAN = 6;
// Browsers cap an element's height (17 to 33 million pixels); past this the
// scroll position maps onto the rows in proportion.
const MAX_SCROLL_HEIGHT = 8e6;
const narrowLayout = window.matchMedia('(max-width: 40rem)');

let table = null;

function dropTable() {
  if (!table) return;
  if (table.finder) table.finder.terminate();
  if (table.collator) table.collator.terminate();
  table = null;
  $('table-body').replaceChildren();
}

// The workers of the table of a run: each gets the names from the run's
// worker on a port of its own.
function startTableWorkers() {
  const workers = {};
  const ports = [];
  // What they answer before the table is shown waits for it.
  const early = [];
  for (const role of ['finder', 'collator']) {
    const channel = new MessageChannel();
    workers[role] = new Worker(scriptUrl('table'));
    workers[role].onmessage = (event) => {
      if (table && table.finder === workers.finder) tableAnswered(event);
      else early.push(event);
    };
    workers[role].postMessage({ kind: 'start', role, port: channel.port2 }, [channel.port2]);
    ports.push(channel.port1);
  }
  return { workers, ports, early };
}

function columnOf(column, index) {
  const label = FULL_LABELS[column.heading] || column.heading;
  const short = SHORT_HEADINGS[column.heading] || label;
  let kind = 'col-text';
  if (column.form === 'name') kind = 'col-name';
  else if (column.form === 'number') kind = column.withText === undefined ? 'col-number' : 'col-with-text';
  return { ...column, index, label, short, kind };
}

function showTable(data, glyphs, helpers) {
  const columns = data.columns.map(columnOf);
  const collator = new Intl.Collator(undefined, { sensitivity: 'base' });
  const byText = data.texts.map((text, i) => i).sort((a, b) => collator.compare(data.texts[a], data.texts[b]));
  const textRanks = new Uint8Array(data.texts.length);
  byText.forEach((text, rank) => { textRanks[text] = rank; });
  table = {
    data, glyphs, columns, textRanks,
    order: null,      // the soldiers in the order sorted; null for the file's order
    view: null,       // those shown, in that order; null for all of them in the file's order
    shown: data.rows,
    sort: null,       // {column, ascending} once sorted
    query: '',
    matches: null,    // a byte per soldier while a name is sought
    show: 'all',
    ranks: null,      // each soldier's place in the collation of names
    waitingSort: null,
    request: 0,       // the latest sort or search asked of the finder
    open: -1,         // the soldier whose row is open (narrow screens)
    openAt: -1,
    rowHeight: 0,
    openExtra: 0,
    rows: new Map(),  // soldier -> its row in the document
    pool: [],
    finder: helpers.workers.finder,
    collator: helpers.workers.collator,
  };
  for (const event of helpers.early.splice(0)) tableAnswered(event);
  const dead = data.rows - data.living;
  $('summary').textContent = `${counted(data.rows, 'soldier', 'soldiers')} read: ` +
    `${count.format(data.living)} living, ${count.format(dead)} dead.`;
  $('search').value = '';
  $('show').value = 'all';
  buildHead();
  $('headings-key').textContent = 'Headings: ' + columns.filter((c) => c.short !== c.label)
    .map((c) => `${c.short} ${c.label}`).join(' · ') + '.';
  $('results').hidden = false;
}

function tableAnswered(event) {
  if (event.data.kind === 'collated') collated(event);
  else finderAnswered(event);
}

function collated({ data: answer }) {
  table.ranks = answer.ranks;
  table.collator.terminate();
  table.collator = null;
  if (table.waitingSort) {
    const { column, ascending } = table.waitingSort;
    table.waitingSort = null;
    startSort(column, ascending);
  }
}

function isDead(soldier) {
  const { data } = table;
  return data.numbers[data.rankSlot][soldier] === data.deadRank;
}

function nameOf(soldier) {
  const { data, glyphs } = table;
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
  if (column.withText === undefined) return String(number);
  // As the report writes it: "Sergeant (2)".
  return `${data.texts[data.textIndexes[column.withText][soldier]]} (${number})`;
}

function buildHead() {
  const head = $('table-head');
  head.replaceChildren(...table.columns.map((column) => {
    const cell = document.createElement('th');
    cell.scope = 'col';
    cell.className = column.kind;
    cell.title = column.label;
    const button = document.createElement('button');
    button.type = 'button';
    button.append(column.short);
    if (column.short !== column.label) {
      const full = paragraph(` (${column.label})`, 'span');
      full.className = 'visually-hidden';
      button.append(full);
    }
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
  const shown = { all: 'living and dead', living: 'living only', dead: 'dead only' }[table.show];
  const order = sort ? `sorted by ${columns[sort.column].label}, ${sort.ascending ? 'ascending' : 'descending'}`
    : 'in the order of soldier.dat';
  $('table-caption').textContent = `Soldiers, ${shown}, ${order}`;
  $('file-order').disabled = !sort;
}

function sortBy(index) {
  const ascending = table.sort && table.sort.column === index ? !table.sort.ascending : true;
  const column = table.columns[index];
  $('soldier-table').setAttribute('aria-busy', 'true');
  if (column.form === 'name' && !table.ranks) {
    // The names' collation is still being worked out; the sort follows it.
    table.waitingSort = { column: index, ascending };
    $('table-count').textContent = 'Sorting by name…';
    return;
  }
  startSort(index, ascending);
}

function startSort(index, ascending) {
  const { data, textRanks } = table;
  const column = table.columns[index];
  const keys = new Float64Array(data.rows);
  if (column.form === 'name') {
    const { ranks } = table;
    for (let soldier = 0; soldier < data.rows; soldier++) {
      keys[soldier] = (ascending ? ranks[soldier] : data.rows - ranks[soldier]) * KEY_SPLIT + soldier;
    }
  } else if (column.form === 'text') {
    const textIndexes = data.textIndexes[column.slot];
    for (let soldier = 0; soldier < data.rows; soldier++) {
      const rank = textRanks[textIndexes[soldier]];
      keys[soldier] = (ascending ? rank : 255 - rank) * KEY_SPLIT + soldier;
    }
  } else {
    const numbers = data.numbers[column.slot];
    for (let soldier = 0; soldier < data.rows; soldier++) {
      const number = numbers[soldier];
      keys[soldier] = (ascending ? number + 32768 : 32767 - number) * KEY_SPLIT + soldier;
    }
  }
  const id = ++table.request;
  table.pendingSort = { id, column: index, ascending };
  table.finder.postMessage({ kind: 'sort', id, keys }, [keys.buffer]);
}

function fileOrder() {
  table.sort = null;
  table.waitingSort = null;
  table.pendingSort = null;
  table.order = null;
  applyView();
}

function finderAnswered({ data: answer }) {
  if (answer.kind === 'sorted') {
    const pending = table.pendingSort;
    if (!pending || pending.id !== answer.id) return;
    table.pendingSort = null;
    const { keys } = answer;
    const order = new Uint32Array(keys.length);
    for (let i = 0; i < keys.length; i++) order[i] = keys[i] % KEY_SPLIT;
    table.order = order;
    table.sort = { column: pending.column, ascending: pending.ascending };
    applyView();
  } else if (answer.kind === 'found') {
    if (answer.id !== table.findRequest) return;
    table.matches = answer.matches;
    applyView();
  }
}

function seek(query) {
  table.query = query.trim();
  if (table.query === '') {
    table.findRequest = 0;
    table.matches = null;
    applyView();
    return;
  }
  table.findRequest = ++table.request;
  $('soldier-table').setAttribute('aria-busy', 'true');
  table.finder.postMessage({ kind: 'find', id: table.findRequest, query: table.query });
}

// The soldiers shown, in the order chosen: those of the sort's order that
// the search and the choice of living or dead let through.
function applyView(first = false) {
  const { order, matches, show } = table;
  const all = table.data.rows;
  if (!matches && show === 'all') {
    table.view = order;
    table.shown = all;
  } else {
    const view = new Uint32Array(all);
    const wantDead = show === 'dead';
    let shown = 0;
    for (let i = 0; i < all; i++) {
      const soldier = order ? order[i] : i;
      if (matches && !matches[soldier]) continue;
      if (show !== 'all' && isDead(soldier) !== wantDead) continue;
      view[shown++] = soldier;
    }
    table.view = view.subarray(0, shown);
    table.shown = shown;
  }
  table.open = -1;
  table.openAt = -1;
  $('soldier-table').removeAttribute('aria-busy');
  // A new view starts at its top (a box just shown is there already, and
  // asking would lay the page out).
  if (!first) $('table-scroll').scrollTop = 0;
  $('soldier-table').setAttribute('aria-rowcount', String(table.shown + 1));
  // Which search the view shows (for a test to wait on).
  $('table-count').dataset.query = table.matches ? table.query : '';
  $('table-count').textContent = table.shown === all ? `${counted(all, 'soldier', 'soldiers')} shown.`
    : `${count.format(table.shown)} of ${counted(all, 'soldier', 'soldiers')} shown.`;
  showSortState();
  render();
}

function makeRow() {
  const row = document.createElement('tr');
  for (const column of table.columns) {
    const cell = document.createElement('td');
    cell.className = column.kind;
    if (column.form === 'name') {
      const text = paragraph('', 'span');
      text.className = 'name name-text';
      const button = document.createElement('button');
      button.type = 'button';
      button.className = 'open-row';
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
      // The label shows only when a row opens on a narrow screen; a screen
      // reader has the column's heading.
      const label = paragraph(column.label, 'span');
      label.className = 'cell-label';
      label.setAttribute('aria-hidden', 'true');
      cell.append(label, paragraph('', 'span'));
    }
    row.append(cell);
  }
  return row;
}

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
        cell.firstChild.textContent = value;
        cell.lastChild.lastChild.textContent = value;
      } else {
        cell.lastChild.textContent = value;
      }
    });
  }
  const open = table.open === soldier;
  if (row.classList.contains('open') !== open) {
    row.classList.toggle('open', open);
    row.cells[0].lastChild.setAttribute('aria-expanded', String(open));
  }
}

function spacer() {
  const row = document.createElement('tr');
  row.className = 'spacer';
  row.setAttribute('aria-hidden', 'true');
  const cell = document.createElement('td');
  cell.colSpan = table.columns.length;
  row.append(cell);
  return row;
}

function toggleRow(soldier, position) {
  const closing = table.open === soldier;
  table.open = closing ? -1 : soldier;
  table.openAt = closing ? -1 : position;
  render();
}

// Where the rows of the view lie, in pixels from the top of the body; one
// row (the open one) may be taller than the rest.
function layout() {
  const rowHeight = table.rowHeight || 30;
  const openAt = table.open < 0 ? -1 : table.openAt;
  const extra = openAt < 0 ? 0 : table.openExtra;
  return {
    rowHeight,
    openAt,
    extra,
    height: table.shown * rowHeight + extra,
    top: (position) => position * rowHeight + (openAt >= 0 && position > openAt ? extra : 0),
    at(y) {
      if (openAt >= 0 && y >= (openAt + 1) * rowHeight) {
        return y < (openAt + 1) * rowHeight + extra ? openAt : Math.floor((y - extra) / rowHeight);
      }
      return Math.floor(y / rowHeight);
    },
  };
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

function render(depth = 0) {
  const box = $('table-scroll');
  const body = $('table-body');
  const shape = layout();
  const rowCount = table.shown;
  const headHeight = $('table-head').offsetHeight;
  // On a wide screen the headings stay at the top of the box, over the
  // rows; on a narrow one they scroll away with them.
  const headSticky = !narrowLayout.matches;
  const boxHeight = box.clientHeight;
  const viewHeight = Math.max(shape.rowHeight, boxHeight - (headSticky ? headHeight : 0));
  const scrollHeight = Math.min(shape.height, MAX_SCROLL_HEIGHT);
  const scale = shape.height > scrollHeight ? (shape.height - viewHeight) / (scrollHeight - viewHeight) : 1;
  const scrolled = Math.min(Math.max(0, box.scrollTop - (headSticky ? 0 : headHeight)),
    Math.max(0, scrollHeight - viewHeight));
  const contentTop = scrolled * scale;
  const first = Math.min(Math.max(0, rowCount - 1), shape.at(contentTop));
  let from = Math.max(0, first - OVERSCAN);
  const to = Math.min(rowCount, shape.at(contentTop + viewHeight) + 1 + OVERSCAN);
  // The first row drawn lies where the scroll position puts it.
  let topSpace = scrolled + shape.top(from) - contentTop;
  while (topSpace < 0 && from < first) {
    topSpace += shape.top(from + 1) - shape.top(from);
    from++;
  }
  topSpace = Math.max(0, topSpace);
  const kept = new Map();
  const wanted = [];
  for (let position = from; position < to; position++) {
    const soldier = table.view ? table.view[position] : position;
    let row = table.rows.get(soldier);
    if (row) table.rows.delete(soldier);
    wanted.push([row, soldier, position]);
  }
  // Rows no longer wanted go back to the pool; those kept are never moved,
  // so a focused control in them keeps its focus.
  for (const row of table.rows.values()) {
    row.remove();
    table.pool.push(row);
  }
  if (!body.firstChild) body.append(spacer(), spacer());
  const [top, bottom] = [body.firstChild, body.lastChild];
  let next = top.nextSibling;
  for (const [known, soldier, position] of wanted) {
    const row = known || table.pool.pop() || makeRow();
    fillRow(row, soldier, position);
    kept.set(soldier, row);
    if (row === next) next = next.nextSibling;
    else body.insertBefore(row, next);
  }
  table.rows = kept;
  const drawn = to > from ? shape.top(to) - shape.top(from) : 0;
  top.firstChild.style.height = `${topSpace}px`;
  bottom.firstChild.style.height = `${Math.max(0, scrollHeight - topSpace - drawn)}px`;
  // A second drawing at most, with the heights measured.
  // The box grows with its rows up to its greatest height.
  if ((measureRows(kept) || box.clientHeight !== boxHeight) && depth === 0) render(1);
}

// Row heights follow the layout and the font: they are read from the rows
// drawn. Gives whether they changed.
function measureRows(rows) {
  let plain = 0;
  let open = 0;
  for (const row of rows.values()) {
    if (row.classList.contains('open')) open = row.getBoundingClientRect().height;
    else if (!plain) plain = row.getBoundingClientRect().height;
  }
  let changed = false;
  if (plain && Math.abs(plain - table.rowHeight) > 0.01) {
    table.rowHeight = plain;
    changed = true;
  }
  if (open && plain && Math.abs(open - plain - table.openExtra) > 0.01) {
    table.openExtra = open - plain;
    changed = true;
  }
  return changed;
}

$('table-scroll').addEventListener('scroll', queueRender, { passive: true });
window.addEventListener('resize', () => { if (table) queueRender(); });
narrowLayout.addEventListener('change', () => {
  if (!table) return;
  table.open = -1;
  table.openAt = -1;
  queueRender();
});
$('search').addEventListener('input', (event) => { if (table) seek(event.target.value); });
$('show').addEventListener('change', (event) => {
  if (!table) return;
  table.show = event.target.value;
  applyView();
});
$('file-order').addEventListener('click', () => { if (table) fileOrder(); });
