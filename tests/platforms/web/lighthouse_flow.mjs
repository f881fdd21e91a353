// Lighthouse on the page as a user meets it, on its own screen and on the
// page's tests' phone: loaded, then a roster converted (a time span from
// the choice to the run's end), then the page as it stands after the run,
// then with a comparison with an earlier roster and a soldier's card shown
// (over the page on a wide screen, the row's open form on the phone).
// Prints one JSON object: per step its mode, each
// category's score, or for a category whose audits all weigh nothing (the
// performance of a snapshot) whether each audit passed; the audits that fell
// short; and the requests made.
//
//   node lighthouse_flow.mjs URL ROSTER CHROMIUM EARLIER_ROSTER
import { startFlow } from 'lighthouse';
import puppeteer from 'puppeteer-core';

const [url, roster, chromium, earlier] = process.argv.slice(2);
const CATEGORIES = ['performance', 'accessibility', 'best-practices'];

const browser = await puppeteer.launch({
  executablePath: chromium,
  headless: true,
  // As root Chromium refuses its sandbox; the page loads nothing from outside.
  args: [...(process.getuid && process.getuid() === 0 ? ['--no-sandbox'] : []),
    '--disable-dev-shm-usage', '--no-first-run', '--disable-background-networking', '--disable-component-update'],
});
// Lighthouse's own screen (a phone of 412 by 823), and the phone of the
// page's own tests, 360 by 740.
const SCREENS = {
  default: {},
  phone: { formFactor: 'mobile', screenEmulation: { mobile: true, width: 360, height: 740, deviceScaleFactor: 2, disabled: false } },
};
try {
  const steps = [];
  let version = '';
  for (const [screen, settings] of Object.entries(SCREENS)) {
    const page = await browser.newPage();
    const flow = await startFlow(page, {
      config: { extends: 'lighthouse:default', settings: { onlyCategories: CATEGORIES, ...settings } },
    });
    await flow.navigate(url, { name: `load (${screen})` });
    await flow.startTimespan({ name: `conversion (${screen})` });
    const input = await page.$('input[type=file]');
    await input.uploadFile(roster);
    await page.waitForFunction(() => document.body.dataset.state === 'done', { timeout: 120000 });
    await flow.endTimespan();
    await flow.snapshot({ name: `after the run (${screen})` });
    const earlierInput = await page.$('#earlier-input');
    await earlierInput.uploadFile(earlier);
    await page.waitForFunction(() => document.body.dataset.comparisonFile === 'ready' &&
      document.body.dataset.comparison === 'shown', { timeout: 120000 });
    await page.click('#show-soldiers');
    await page.waitForFunction(() => !document.getElementById('soldier-table').hasAttribute('aria-busy') &&
      document.querySelector('#table-body .open-row'));
    await page.click('#table-body .open-row');
    await page.waitForFunction(() => document.getElementById('card-dialog').open ||
      document.querySelector('#table-body .card'));
    await flow.snapshot({ name: `a comparison and a card shown (${screen})` });
    const result = await flow.createFlowResult();
    version = result.steps[0].lhr.lighthouseVersion;
    steps.push(...result.steps.map(({ name, lhr }) => ({
      name,
      mode: lhr.gatherMode,
      scores: Object.fromEntries(Object.values(lhr.categories).map((category) => {
        const passed = (ref) => lhr.audits[ref.id].score === null || lhr.audits[ref.id].score === 1;
        const weighed = category.auditRefs.some((ref) => ref.weight > 0);
        return [category.id, weighed ? category.score : category.auditRefs.every(passed)];
      })),
      short: Object.values(lhr.categories).flatMap((category) => category.auditRefs
        .filter((ref) => lhr.audits[ref.id].score !== null && lhr.audits[ref.id].score < 1)
        .map((ref) => `${category.id}: ${ref.id} ${lhr.audits[ref.id].score} ${lhr.audits[ref.id].displayValue || ''}`)),
      requests: (lhr.audits['network-requests'] && lhr.audits['network-requests'].details
        ? lhr.audits['network-requests'].details.items.map((item) => item.url) : []),
    })));
    await page.close();
  }
  console.log(JSON.stringify({ lighthouse: version, steps }));
} finally {
  await browser.close();
}
