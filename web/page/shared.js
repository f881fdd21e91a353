// What every part of the page uses: finding its elements, its numbers and
// sizes in words, text made into elements, and the workers' scripts.
// Roster bytes are only ever set as text, never as markup.
'use strict';

const $ = (id) => document.getElementById(id);

// The workers' scripts, made when first needed: the page shows sooner.
const scriptUrls = {};
function scriptUrl(name) {
  if (!scriptUrls[name]) {
    const sources = name === 'engine'
      ? [`const ENGINE_WASM = '${$('engine-wasm').textContent.trim()}';\n`, $('engine-source').textContent, '\n',
        $('worker-source').textContent]
      : [$('table-worker-source').textContent];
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
