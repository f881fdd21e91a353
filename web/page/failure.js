// The failures of a run, as the run reported them.
'use strict';

const explanations = JSON.parse($('explanations').textContent);

function explanationOf(failure) {
  const key = failure.class === 'Numbered' ? String(failure.number) : `0x${failure.value.toString(16)}`;
  return explanations[key] || explanations.other;
}

// The run's failures as it reported them: its report line, the reason in
// plain words, and what it means in this page.
function showFailure(message) {
  const box = $('failure-reports');
  box.replaceChildren();
  const explained = new Set();
  for (const failure of message.failures) {
    const shown = paragraph('', 'p');
    shown.className = 'report';
    for (const line of failure.report) shown.append(paragraph(line, 'code'));
    box.append(shown);
    if (failure.reason) box.append(paragraph(failure.reason));
    if (failure.hint) box.append(paragraph(`What to do: ${failure.hint}.`));
    // A second report of the same kind needs no second explanation.
    if (!explained.has(failure.value)) {
      explained.add(failure.value);
      box.append(paragraph(`${failure.message}: ${explanationOf(failure)}`));
    }
  }
  if (message.failures.length === 0) {
    box.append(paragraph(`The converter ended with status ${message.status} and no report.`));
  }
  $('failure').hidden = false;
}
