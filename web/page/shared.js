// What every part of the page uses: finding its elements, its numbers and
// sizes in words, text made into elements, and the workers' scripts.
// Roster bytes are only ever set as text, never as markup.
'use strict';

const $ = (id) => document.getElementById(id);

// The workers' scripts stand in the page gzip-compressed in base64, as the
// WebAssembly does (a quarter of their size: the page shows sooner), and are
// unpacked once the page is first drawn; so is the part of the page's own
// script that only a run's end needs, which then runs (the policy names its
// hash). No run starts before.
// Each is unpacked and each later script run in a task of its own: all in
// one task blocked the page for 100 to 170 ms at Lighthouse's fourfold
// slowdown on two cores.
const workerSources = { ready: false };
function bytesOf(base64) {
  if (Uint8Array.fromBase64) return Uint8Array.fromBase64(base64);
  const text = atob(base64);
  const bytes = new Uint8Array(text.length);
  for (let i = 0; i < text.length; i += 1) bytes[i] = text.charCodeAt(i);
  return bytes;
}
const nextTask = () => new Promise((next) => setTimeout(next));
// A piece at a time, each in a task of its own: the engine's script read
// whole took 24 ms, 100 at four times slower.
async function unpack(base64) {
  const reader = new Blob([bytesOf(base64)]).stream().pipeThrough(new DecompressionStream('gzip'))
    .pipeThrough(new TextDecoderStream()).getReader();
  const pieces = [];
  for (;;) {
    const { done, value } = await reader.read();
    if (done) return pieces.join('');
    pieces.push(value);
    await nextTask();
  }
}
const firstDrawn = new Promise((drawn) => requestAnimationFrame(() => setTimeout(drawn)));
const workerSourcesUnpacked = (async () => {
  await firstDrawn;
  for (const id of ['engine-source', 'worker-source', 'table-worker-source']) {
    workerSources[id] = await unpack($(id).textContent.trim());
    await nextTask();
  }
  // The later scripts, parted by a NUL (build_page.py).
  for (const text of (await unpack($('later-source').textContent.trim())).split('\0')) {
    await nextTask();
    const later = document.createElement('script');
    later.textContent = text;
    document.body.append(later);
  }
  workerSources.ready = true;
})();

// Runs `then` once the workers' scripts are unpacked: at once when they are.
function withWorkerSources(then) {
  if (workerSources.ready) then();
  else workerSourcesUnpacked.then(then);
}

// The workers' scripts, made when first needed.
const scriptUrls = {};
function scriptUrl(name) {
  if (!scriptUrls[name]) {
    const sources = name === 'engine'
      ? [`const ENGINE_WASM = '${$('engine-wasm').textContent.trim()}';\n`, workerSources['engine-source'], '\n',
        workerSources['worker-source']]
      : [workerSources['table-worker-source']];
    scriptUrls[name] = URL.createObjectURL(new Blob(sources, { type: 'text/javascript' }));
  }
  return scriptUrls[name];
}

const count = new Intl.NumberFormat('en');

// "1 soldier", "2 soldiers".
function counted(number, one, many) {
  return `${count.format(number)} ${number === 1 ? one : many}`;
}

function sizeText(bytes) {
  if (bytes < 1024) return `${count.format(bytes)} bytes`;
  if (bytes < 1024 * 1024) return `${(bytes / 1024).toFixed(1)} KiB`;
  return `${(bytes / (1024 * 1024)).toFixed(1)} MiB`;
}

// A port that nothing reads: an ArrayBuffer handed to it is gone at once,
// not when the collector next runs. Handed the chunks of a large run's
// files once they are Blobs, it saved about 60 MiB of them at 1,000,000
// records.
const dropped = (() => {
  const channel = new MessageChannel();
  channel.port2.close();
  return channel.port1;
})();

// Runs `then` in a task of its own once the page has drawn what changed
// before it (a hidden page draws nothing, and does not wait for it).
function afterDrawing(then) {
  if (document.hidden) setTimeout(then);
  else requestAnimationFrame(() => setTimeout(then));
}

function paragraph(text, tag = 'p') {
  const element = document.createElement(tag);
  element.textContent = text;
  return element;
}
