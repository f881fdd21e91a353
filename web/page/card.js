// A soldier's card: the report's fields, and the eight stats as bars on one
// scale, each marked with the roster's median over the living soldiers. On
// a wide screen a soldier's name opens the card over the page; on a narrow
// one the card is the row's open form.
'use strict';

const CARD_WIDTH = 340;
const CARD_ROW = 22;

// The card's numbers: each stat's column, the soldier's value, the median.
function cardStats(soldier) {
  const { data } = table;
  const stats = new Map(data.summary.stats.map((stat) => [stat.slot, stat]));
  return table.columns.filter((column) => column.form === 'number' && stats.has(column.slot)).map((column) => ({
    column,
    value: data.numbers[column.slot][soldier],
    stat: stats.get(column.slot),
  }));
}

// The eight bars on one scale: from 0, or below it as far as the soldier's
// own values and the medians go, to the highest value of any stat in the
// roster (the soldier's own included), the same top for every soldier.
function statBars(name, stats) {
  let low = 0;
  let high = 1;
  for (const { value, stat } of stats) {
    low = Math.min(low, value, stat.count ? stat.median : 0);
    high = Math.max(high, value, stat.count ? stat.max : 0);
  }
  const left = 116;
  const room = CARD_WIDTH - left - 40;
  const x = (value) => left + (room * (value - low)) / (high - low);
  const parts = [];
  stats.forEach(({ column, value, stat }, i) => {
    const y = i * CARD_ROW;
    parts.push(svgElement('text', { x: left - 6, y: y + 15, 'text-anchor': 'end', class: 'label' }, column.label));
    const [from, to] = value < 0 ? [x(value), x(0)] : [x(0), x(value)];
    const bar = svgElement('rect', {
      x: from, y: y + 5, width: Math.max(value ? 1 : 0, to - from), height: 12, class: 'bar', 'data-value': value,
    });
    parts.push(bar);
    if (stat.count) {
      // A rim of the background's colour keeps the mark apart from the bar
      // it crosses, whatever colours the two are given.
      const mark = { x1: x(stat.median), y1: y + 1, x2: x(stat.median), y2: y + 21 };
      parts.push(svgElement('line', { ...mark, class: 'median-rim' }));
      parts.push(svgElement('line', { ...mark, class: 'median-line', 'data-median': stat.median }));
    }
    parts.push(svgElement('text', { x: CARD_WIDTH, y: y + 15, 'text-anchor': 'end', class: 'label value' },
      String(value)));
  });
  const axis = stats.length * CARD_ROW + 4;
  parts.push(svgElement('line', { x1: x(low), y1: axis, x2: x(high), y2: axis, class: 'axis' }));
  const ticks = low < 0 ? [low, 0, high] : [0, high];
  ticks.forEach((tick, i) => {
    const anchor = i === 0 ? 'start' : i === ticks.length - 1 ? 'end' : 'middle';
    parts.push(svgElement('text', { x: x(tick), y: axis + 14, 'text-anchor': anchor, class: 'label scale' },
      String(tick)));
  });
  parts.push(svgElement('line', { x1: 0, y1: axis + 22, x2: 0, y2: axis + 34, class: 'median-line' }));
  parts.push(svgElement('text', { x: 6, y: axis + 32, class: 'label' }, 'the roster\'s median, over the living'));
  const alternative = `${name}'s stats, as bars on one scale from ${low} to ${high}, each marked with the ` +
    'roster\'s median: ' + stats.map(({ column, value, stat }) =>
    `${column.label} ${value}${stat.count ? ` (median ${stat.median})` : ''}`).join(', ') + '.';
  const drawn = svgElement('svg', {
    viewBox: `0 0 ${CARD_WIDTH} ${axis + 38}`, role: 'img', 'aria-label': alternative, class: 'picture card-bars',
  });
  drawn.append(...parts);
  return drawn;
}

// The card of a soldier of the table shown; with its name as a heading,
// or without where the name is already beside it.
function cardOf(soldier, { heading = true } = {}) {
  const card = document.createElement('article');
  card.className = 'card';
  const name = nameOf(soldier);
  if (heading) {
    const title = paragraph(name, 'h2');
    title.id = 'card-name';
    title.className = 'name';
    title.tabIndex = -1;
    card.setAttribute('aria-labelledby', title.id);
    card.append(title);
  } else {
    card.setAttribute('aria-label', `${name}: the soldier's card`);
  }
  const fields = document.createElement('dl');
  fields.className = 'card-fields';
  for (const column of table.columns.filter((c) => c.form !== 'name' && (c.form !== 'number' || c.withText !== undefined ||
    !table.data.summary.stats.some((stat) => stat.slot === c.slot)))) {
    const field = document.createElement('div');
    field.append(paragraph(column.label, 'dt'), paragraph(valueOf(column, soldier), 'dd'));
    fields.append(field);
  }
  const stats = cardStats(soldier);
  const figure = chartFigure('Stats, each against the roster\'s median', statBars(name, stats),
    numbersTable(`${name}'s stats`, ['Stat', 'Value', 'Roster\'s median'], stats.map(({ column, value, stat }) =>
      [column.label, value, stat.count ? stat.median : 'none'])));
  card.append(fields, figure);
  return card;
}

// On a narrow screen: the card as the row's open form, or taken out again
// (`soldier` -1). It goes between the name's text and its button, which
// the table finds as the cell's first and last child; the style puts it
// below the button.
function showCardInRow(row, soldier) {
  const cell = row.cells[0];
  const shown = cell.querySelector('.card');
  if (shown) shown.remove();
  row.classList.toggle('with-card', soldier >= 0);
  if (soldier >= 0) cell.insertBefore(cardOf(soldier, { heading: false }), cell.lastChild);
}

// The dialog of the card: the soldier shown, where it is in the table's
// view, and what had the focus before.
const cardState = { soldier: -1, position: -1, opener: null };

function openCard(soldier, position) {
  const dialog = $('card-dialog');
  if (!dialog.open) cardState.opener = document.activeElement;
  cardState.soldier = soldier;
  cardState.position = position;
  $('card-box').replaceChildren(cardOf(soldier));
  $('card-previous').disabled = position <= 0;
  $('card-next').disabled = position >= table.shown - 1;
  if (!dialog.open) dialog.showModal();
  const focused = document.activeElement;
  if (!dialog.contains(focused) || focused.disabled || focused === document.body) $('card-close').focus();
}

function stepCard(by) {
  const position = cardState.position + by;
  if (!table || position < 0 || position >= table.shown) return;
  openCard(table.view ? table.view[position] : position, position);
}

$('card-previous').addEventListener('click', () => stepCard(-1));
$('card-next').addEventListener('click', () => stepCard(1));
$('card-close').addEventListener('click', () => $('card-dialog').close());
$('card-dialog').addEventListener('close', () => {
  const { opener } = cardState;
  cardState.soldier = -1;
  // Back where the card was opened, or the table where that row is gone.
  if (opener && opener.isConnected) opener.focus();
  else $('table-scroll').focus();
});
// A click beside the card, on the backdrop, closes it.
$('card-dialog').addEventListener('click', (event) => {
  if (event.target === event.currentTarget) event.currentTarget.close();
});
