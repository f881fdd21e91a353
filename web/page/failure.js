// The failures of a run: in the page's plain words first, what to do, and
// then what the converter reported, as it reported it.
'use strict';

// By failure number (and 'other'): {plain, advice, files?}, files saying
// what the failure did to the files it names.
const explanations = JSON.parse($('explanations').textContent);

function explanationOf(failure) {
  const key = failure.class === 'Numbered' ? String(failure.number) : `0x${failure.value.toString(16)}`;
  return explanations[key] || explanations.other;
}

// The file a failure's reason names: the converter starts it so.
const NAMED_FILE = /^(soldier\.(?:dat|txt|cdf)): /;

function listed(names) {
  return names.length < 2 ? names.join('') : `${names.slice(0, -1).join(', ')} and ${names[names.length - 1]}`;
}

function showFailure(message) {
  const box = $('failure-reports');
  box.replaceChildren();
  if (message.failures.length === 0) {
    box.append(paragraph(`The converter ended with status ${message.status} and no report.`));
    $('failure').hidden = false;
    return;
  }
  // Each kind of failure once, with the files it struck.
  const kinds = new Map();
  for (const failure of message.failures) {
    if (!kinds.has(failure.value)) kinds.set(failure.value, { explained: explanationOf(failure), files: [] });
    const { files } = kinds.get(failure.value);
    const named = NAMED_FILE.exec(failure.reason);
    if (named && !files.includes(named[1])) files.push(named[1]);
  }
  for (const { explained, files } of kinds.values()) {
    const struck = explained.files && files.length ? `: ${listed(files)} ${explained.files}` : '';
    const plain = paragraph(`${explained.plain}${struck}.`);
    plain.className = 'plain';
    box.append(plain, paragraph(explained.advice));
  }
  // Then the converter's own words: what failed, and its report.
  const reported = document.createElement('div');
  reported.className = 'reported';
  reported.append(paragraph('What the converter reported:'));
  for (const failure of message.failures) {
    if (failure.reason) {
      const reason = paragraph(failure.reason);
      reason.className = 'reason';
      reported.append(reason);
    }
    // The next step, where the converter sees one.
    if (failure.hint) reported.append(paragraph(`What to do: ${failure.hint}.`));
    const report = paragraph('', 'p');
    report.className = 'report';
    for (const line of failure.report) report.append(paragraph(line, 'code'));
    reported.append(report);
  }
  box.append(reported);
  $('failure').hidden = false;
}
