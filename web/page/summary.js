// The roster at a glance, above the table: the living and the dead, the
// soldiers per rank, the spread of each stat over the living and the
// leaders, drawn from the summary the engine counted as the run listed the
// soldiers (page_summary.h). Each picture is an SVG drawn here, with its
// numbers in it for the eye, a text alternative, and a table of its numbers.
// The pictures are few elements (a histogram's bars are one path): the
// page's whole document stays within what Lighthouse counts as small.
'use strict';

const SVG = 'http://www.w3.org/2000/svg';
// Pictures are drawn in these units and scale with their box.
const CHART_WIDTH = 220;

function svgElement(tag, attributes = {}, text = '') {
  const element = document.createElementNS(SVG, tag);
  for (const [name, value] of Object.entries(attributes)) element.setAttribute(name, String(value));
  if (text) element.textContent = text;
  return element;
}

function picture(height, alternative, parts) {
  const drawn = svgElement('svg', {
    viewBox: `0 0 ${CHART_WIDTH} ${height}`, role: 'img', 'aria-label': alternative, class: 'picture',
  });
  drawn.append(...parts);
  return drawn;
}

// A picture's numbers as a table, a heading per column and a row per item,
// in a disclosure that makes it when first opened: the tables of every
// picture, always there, were two thirds of the page's elements.
function numbersTable(caption, headings, rows) {
  const box = document.createElement('details');
  box.className = 'numbers';
  const opener = paragraph('Numbers', 'summary');
  opener.setAttribute('aria-label', `Numbers: ${caption}`);
  box.append(opener);
  box.addEventListener('toggle', () => {
    if (box.open && !box.querySelector('table')) box.append(tableOf(caption, headings, rows));
  });
  return box;
}

function tableOf(caption, headings, rows) {
  const element = document.createElement('table');
  element.append(paragraph(caption, 'caption'));
  const head = document.createElement('tr');
  head.append(...headings.map((heading) => {
    const cell = paragraph(heading, 'th');
    cell.scope = 'col';
    return cell;
  }));
  const body = document.createElement('tbody');
  body.append(...rows.map((cells) => {
    const row = document.createElement('tr');
    row.append(...cells.map((cell, i) => {
      const element = paragraph(String(cell), i === 0 ? 'th' : 'td');
      if (i === 0) element.scope = 'row';
      return element;
    }));
    return row;
  }));
  const thead = document.createElement('thead');
  thead.append(head);
  element.append(thead, body);
  return element;
}

function chartFigure(title, ...content) {
  const figure = document.createElement('figure');
  figure.className = 'chart';
  figure.append(paragraph(title, 'figcaption'), ...content);
  return figure;
}

function share(part, whole) {
  return whole ? `${(100 * part / whole).toFixed(1)}%` : '0%';
}

function livingAndDead(data) {
  const dead = data.rows - data.living;
  const living = data.rows ? (CHART_WIDTH * data.living) / data.rows : 0;
  const parts = [
    svgElement('rect', { x: 0, y: 2, width: living, height: 16, class: 'bar' }),
    svgElement('rect', { x: living, y: 2, width: CHART_WIDTH - living, height: 16, class: 'bar dead-bar' }),
    svgElement('text', { x: 0, y: 34, class: 'label' }, `${count.format(data.living)} living`),
    svgElement('text', { x: CHART_WIDTH, y: 34, 'text-anchor': 'end', class: 'label' }, `${count.format(dead)} dead`),
  ];
  const alternative = `Of ${count.format(data.rows)} soldiers, ${count.format(data.living)} are living ` +
    `(${share(data.living, data.rows)}) and ${count.format(dead)} dead (${share(dead, data.rows)}).`;
  return [picture(40, alternative, parts), numbersTable('Living and dead',
    ['Soldiers', 'Count', 'Share'], [['Living', count.format(data.living), share(data.living, data.rows)],
      ['Dead', count.format(dead), share(dead, data.rows)]])];
}

function perRank(data, ranks) {
  const most = Math.max(1, ...ranks.map((rank) => rank.count));
  const row = 18;
  const left = 70;
  const room = CHART_WIDTH - left - 44;
  const parts = [];
  ranks.forEach((rank, i) => {
    const y = i * row;
    parts.push(svgElement('text', { x: left - 4, y: y + 13, 'text-anchor': 'end', class: 'label' },
      data.texts[rank.text]));
    const width = Math.max(rank.count ? 1 : 0, (room * rank.count) / most);
    parts.push(svgElement('rect', { x: left, y: y + 3, width, height: 12, class: rank.dead ? 'bar dead-bar' : 'bar' }));
    parts.push(svgElement('text', { x: left + width + 4, y: y + 13, class: 'label' }, count.format(rank.count)));
  });
  const alternative = 'Soldiers per rank: ' + ranks.map((rank) =>
    `${data.texts[rank.text]} ${count.format(rank.count)}`).join(', ') + '.';
  return [picture(Math.max(row, ranks.length * row), alternative, parts),
    numbersTable('Soldiers per rank', ['Rank', 'Soldiers'],
      ranks.map((rank) => [data.texts[rank.text], count.format(rank.count)]))];
}

// A stat's spread over the living: a bar per bin, each as wide as the
// values it holds, and the median marked on the axis.
function spreadPicture(label, stat) {
  const top = 4;
  const axis = 44;
  const x = (value) => (CHART_WIDTH * (value - stat.min)) / (stat.max - stat.min + stat.step);
  const most = Math.max(1, ...stat.bins.map(([, , soldiers]) => soldiers));
  // A bar per group, each as a rectangle of the one path: left, top, width, height.
  const bars = stat.bins.map(([from, to, soldiers]) => {
    const height = ((axis - top) * soldiers) / most;
    const width = Math.max(0.5, x(to + stat.step) - x(from) - 0.5);
    return `M${x(from)} ${axis - height}h${width}v${height}h${-width}z`;
  });
  const parts = [svgElement('path', { d: bars.join(''), class: 'bar' })];
  const middle = x(stat.median) + (CHART_WIDTH * stat.step) / (stat.max - stat.min + stat.step) / 2;
  parts.push(svgElement('line', { x1: 0, y1: axis + 0.5, x2: CHART_WIDTH, y2: axis + 0.5, class: 'axis' }));
  parts.push(svgElement('path', { d: `M${middle} ${axis + 1}l-4 7h8z`, class: 'median-mark' }));
  parts.push(svgElement('text', { x: 0, y: axis + 18, class: 'label' }, String(stat.min)));
  parts.push(svgElement('text', { x: CHART_WIDTH, y: axis + 18, 'text-anchor': 'end', class: 'label' },
    String(stat.max)));
  const medianText = `median ${stat.median}`;
  const anchored = Math.min(CHART_WIDTH - 70, Math.max(70, middle));
  parts.push(svgElement('text', { x: anchored, y: axis + 18, 'text-anchor': 'middle', class: 'label median-label' },
    medianText));
  const alternative = `${label} of the ${count.format(stat.count)} living soldiers, in ${stat.bins.length} ` +
    `groups: lowest ${stat.min}, median ${stat.median}, highest ${stat.max}.`;
  return [picture(axis + 22, alternative, parts), numbersTable(`${label} of the living soldiers`,
    ['Values', 'Soldiers'], [['Lowest', stat.min], ['Median', stat.median], ['Highest', stat.max],
      ...stat.bins.map(([from, to, soldiers]) => [from === to ? String(from) : `${from} to ${to}`,
        count.format(soldiers)])])];
}

// The few with the highest value: a button that shows them at the top of
// the table.
// The soldiers' table the leaders are shown in, once it is there.
const glance = { soldiers: null };

function leadersOf(data, glyphs, label, column, leaders) {
  const box = document.createElement('div');
  box.className = 'leaders';
  if (!leaders.length) return box;
  box.append('Highest:');
  const button = document.createElement('button');
  button.type = 'button';
  button.className = 'leaders-button';
  const what = paragraph(`Show in the table the most ${label}: `, 'span');
  what.className = 'visually-hidden';
  button.append(what);
  for (const [soldier, value] of leaders) {
    // A line each: the name, then the value.
    const line = paragraph(nameIn(data, glyphs, soldier) || 'no name, only blanks', 'span');
    line.className = 'leader';
    line.append(' ', paragraph(String(value), 'span'));
    button.append(line);
  }
  button.addEventListener('click', () => { if (glance.soldiers) showLeaders(glance.soldiers, column); });
  box.append(button);
  return box;
}

function showLeaders(soldiers, column) {
  switchTable(soldiers);
  $('show-soldiers').checked = true;
  sortAndShow(column.index, false, 'living');
  $('table-scroll').scrollIntoView({ block: 'start' });
  $('table-scroll').focus({ preventScroll: true });
}

// Figures drawn in a task.
const FIGURES_A_STEP = 3;

// The summary of a run (the engine's, data.summary) above the soldiers'
// table. Its figures are placed at once, each its caption in a box as tall
// as it will be; what they show is drawn a few figures at a time by the
// steps returned, so that neither a task nor the page's layout after it
// grows long, and nothing below moves as they fill.
function showSummary(data, glyphs) {
  const { summary } = data;
  const columns = data.columns.map(columnOf);
  const columnOfSlot = (slot) => columns.find((column) => column.form === 'number' && column.slot === slot);
  const parts = [['Living and dead', () => livingAndDead(data)], ['Soldiers per rank', () => perRank(data, summary.ranks)]];
  const leadersBySlot = new Map(summary.leaders.map((leaders) => [leaders.slot, leaders.soldiers]));
  // Missions and kills have leaders of their own; the stats' go with their spreads.
  const stats = new Set(summary.stats.map((stat) => stat.slot));
  for (const leaders of summary.leaders.filter(({ slot }) => !stats.has(slot))) {
    const column = columnOfSlot(leaders.slot);
    const label = column.label.toLowerCase();
    parts.push([`Most ${label}`, () => [leadersOf(data, glyphs, label, column, leaders.soldiers)]]);
  }
  for (const stat of summary.stats) {
    const column = columnOfSlot(stat.slot);
    parts.push([column.label, () => [...(stat.count ? spreadPicture(column.label, stat)
      : [paragraph('No living soldier.', 'p')]), leadersOf(data, glyphs, column.label, column, leadersBySlot.get(stat.slot))]]);
  }
  const figures = parts.map(([title]) => chartFigure(title));
  $('roster-summary').replaceChildren(...figures);
  const steps = [];
  for (let first = 0; first < parts.length; first += FIGURES_A_STEP) {
    steps.push(() => parts.slice(first, first + FIGURES_A_STEP).forEach(([, content], i) => {
      figures[first + i].append(...content());
    }));
  }
  return steps;
}
