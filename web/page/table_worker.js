// The table's long work, away from the page: sorting and choosing the
// soldiers shown. The page sends {kind: 'table', kinds, ranks} once (a byte
// per soldier, its kind: for a run's soldiers 1 for the dead, for a
// comparison its change; each soldier's place among the names in the
// collation, which for a comparison may follow as {kind: 'ranks', ranks}),
// and then any number of
//   {kind: 'view', id, sortId, sort, matches, wanted}, answered with
//       {kind: 'view', id, view, shown}: the soldiers shown, in their order
//       (null for all of them in the file's order), and their count. `sort`
//       comes with each new sortId: null for the file's order, {by: 'name',
//       ascending}, {by: 'values', values, places, ascending}: a value
//       per soldier (a copy of a column of the table) and, for indexes of
//       texts, each text's place in the order; or {by: 'keys', values,
//       count}: a key per soldier below `count`, in the order wanted. `matches` comes when what is
//       sought changes: null for every soldier, or a byte per soldier, 1 for
//       those whose name holds it. `wanted` is the kind of the soldiers
//       shown, or -1 for all.
// Only the latest view asked for is answered; one asked for before the
// table is here waits for it.
'use strict';

// A port that nothing reads: an ArrayBuffer handed to it is gone at once,
// not when the collector next runs, which in an idle worker may be long.
const dropped = (() => {
  const channel = new MessageChannel();
  channel.port2.close();
  return channel.port1;
})();

let kinds = null;
let ranks = null;

// The soldiers in the order of their keys, from 0 to `count` - 1, those of
// one key in the file's order: a counting sort, one pass to count and one
// to place. Descending reverses the keys, not the ties.
function orderByKeys(keyOf, count, ascending) {
  const rows = kinds.length;
  const starts = new Uint32Array(count + 1);
  for (let row = 0; row < rows; row++) starts[(ascending ? keyOf(row) : count - 1 - keyOf(row)) + 1]++;
  for (let key = 1; key <= count; key++) starts[key] += starts[key - 1];
  const order = new Uint32Array(rows);
  for (let row = 0; row < rows; row++) order[starts[ascending ? keyOf(row) : count - 1 - keyOf(row)]++] = row;
  dropped.postMessage(null, [starts.buffer]);
  return order;
}

function orderOf(sort) {
  if (sort.by === 'name') return orderByKeys((row) => ranks[row], ranks.length, sort.ascending);
  const { values, places } = sort;
  if (sort.by === 'keys') {
    const order = orderByKeys((row) => values[row], sort.count, true);
    dropped.postMessage(null, [values.buffer]);
    return order;
  }
  // Numbers are 16-bit and signed; indexes of texts go by the texts' places.
  const order = places ? orderByKeys((row) => places[values[row]], places.length, sort.ascending)
    : orderByKeys((row) => values[row] + 32768, 65536, sort.ascending);
  dropped.postMessage(null, [values.buffer]);
  return order;
}

// What the last view was made of, kept for the next; the sort and the
// matches last sent, which the views after them keep.
const made = { sortId: 0, order: null };
let latestSort = { sortId: 0, sort: null };
let latestMatches = null;
const pending = [];

function view(asked) {
  if (asked.sortId !== made.sortId) {
    if (made.order) dropped.postMessage(null, [made.order.buffer]);
    made.order = latestSort.sort ? orderOf(latestSort.sort) : null;
    made.sortId = asked.sortId;
  }
  const { order } = made;
  const matches = latestMatches;
  const rows = kinds.length;
  const { wanted } = asked;
  if (!matches && wanted < 0) return { view: order && order.slice(), shown: rows };
  const chosen = new Uint32Array(rows);
  let shown = 0;
  for (let i = 0; i < rows; i++) {
    const row = order ? order[i] : i;
    if (matches && !matches[row]) continue;
    if (wanted >= 0 && kinds[row] !== wanted) continue;
    chosen[shown++] = row;
  }
  const result = chosen.slice(0, shown);
  dropped.postMessage(null, [chosen.buffer]);
  return { view: result, shown };
}

function answerViews() {
  if (pending.length === 0 || !kinds) return;
  // A sort by name waits for the names' places.
  if (!ranks && latestSort.sort && latestSort.sort.by === 'name') return;
  const asked = pending.splice(0).pop();
  const { view: chosen, shown } = view(asked);
  self.postMessage({ kind: 'view', id: asked.id, view: chosen, shown }, chosen ? [chosen.buffer] : []);
}

self.onmessage = ({ data }) => {
  if (data.kind === 'table') {
    ({ kinds, ranks } = data);
  } else if (data.kind === 'ranks') {
    ({ ranks } = data);
  } else if (data.kind === 'view') {
    if ('sort' in data) latestSort = { sortId: data.sortId, sort: data.sort };
    if ('matches' in data) {
      if (latestMatches) dropped.postMessage(null, [latestMatches.buffer]);
      latestMatches = data.matches;
    }
    pending.push(data);
  }
  answerViews();
};
