// The roster at a glance, above the table: the living and the dead, the
// soldiers per rank, the spread of each stat over the living and the
// leaders, drawn from the summary the engine counted as the run listed the
// soldiers (page_summary.h). Each picture is an SVG drawn here, with its
// numbers in it for the eye, a text alternative, and a table of its numbers
// for screen readers.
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

// A table of a picture's numbers, for screen readers: a heading per
// column, a row per item.
function numbersTable(caption, headings, rows) {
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
  // Hidden in a box: a table is never narrower than its cells.
  const box = document.createElement('div');
  box.className = 'visually-hidden';
  box.append(element);
  return box;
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
  return chartFigure('Living and dead', picture(40, alternative, parts), numbersTable('Living and dead',
    ['Soldiers', 'Count', 'Share'], [['Living', count.format(data.living), share(data.living, data.rows)],
      ['Dead', count.format(dead), share(dead, data.rows)]]));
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
  return chartFigure('Soldiers per rank', picture(Math.max(row, ranks.length * row), alternative, parts),
    numbersTable('Soldiers per rank', ['Rank', 'Soldiers'],
      ranks.map((rank) => [data.texts[rank.text], count.format(rank.count)])));
}

// A stat's spread over the living: a bar per bin, each as wide as the
// values it holds, and the median marked on the axis.
function spreadPicture(label, stat) {
  const top = 4;
  const axis = 54;
  const x = (value) => (CHART_WIDTH * (value - stat.min)) / (stat.max - stat.min + stat.step);
  const most = Math.max(1, ...stat.bins.map(([, , soldiers]) => soldiers));
  const parts = stat.bins.map(([from, to, soldiers]) => {
    const height = ((axis - top) * soldiers) / most;
    const bar = svgElement('rect', {
      x: x(from), y: axis - height, width: Math.max(0.5, x(to + stat.step) - x(from) - 0.5), height, class: 'bar',
    });
    bar.append(svgElement('title', {}, `${from === to ? from : `${from} to ${to}`}: ${count.format(soldiers)}`));
    return bar;
  });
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
function leadersOf(soldiers, label, column, leaders) {
  const box = document.createElement('div');
  box.className = 'leaders';
  if (!leaders.length) return box;
  box.append(paragraph('Highest: ', 'span'));
  const button = document.createElement('button');
  button.type = 'button';
  button.className = 'leaders-button';
  // The lines read as one list.
  button.setAttribute('aria-label', `Show in the table the most ${label}: ` + leaders.map(([soldier, value]) =>
    `${nameIn(soldiers.data, soldiers.glyphs, soldier) || 'no name, only blanks'} ${value}`).join(', '));
  leaders.forEach(([soldier, value]) => {
    // A line each, the name then the value.
    const line = paragraph('', 'span');
    line.className = 'leader';
    const name = paragraph(nameIn(soldiers.data, soldiers.glyphs, soldier) || 'no name, only blanks', 'span');
    name.className = 'leader-name';
    line.append(name, ' ', paragraph(String(value), 'span'));
    button.append(line);
  });
  button.addEventListener('click', () => showLeaders(soldiers, column));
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

// The summary of a run (the engine's) above the soldiers' table.
function showSummary(soldiers, summary) {
  const { data } = soldiers;
  const dead = data.rows - data.living;
  $('summary').textContent = `${count.format(data.rows)} soldiers read: ${count.format(data.living)} living, ` +
    `${count.format(dead)} dead.`;
  const columnOfSlot = (slot) => soldiers.columns.find((column) => column.form === 'number' && column.slot === slot);
  const figures = [livingAndDead(data), perRank(data, summary.ranks)];
  const leadersBySlot = new Map(summary.leaders.map((leaders) => [leaders.slot, leaders.soldiers]));
  // Missions and kills have leaders of their own; the stats' go with their spreads.
  const stats = new Set(summary.stats.map((stat) => stat.slot));
  for (const leaders of summary.leaders.filter(({ slot }) => !stats.has(slot))) {
    const column = columnOfSlot(leaders.slot);
    figures.push(chartFigure(`Most ${column.label.toLowerCase()}`,
      leadersOf(soldiers, column.label.toLowerCase(), column, leaders.soldiers)));
  }
  for (const stat of summary.stats) {
    const column = columnOfSlot(stat.slot);
    const content = stat.count ? spreadPicture(column.label, stat)
      : [paragraph('No living soldier.', 'p')];
    figures.push(chartFigure(column.label, ...content,
      leadersOf(soldiers, column.label, column, leadersBySlot.get(stat.slot))));
  }
  $('roster-summary').replaceChildren(...figures);
}
