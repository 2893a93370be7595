// The page's controls around the converter compiled to WebAssembly, which runs in
// worker.js: every control of the options form whose name is one of lcdpage-convert's long
// options becomes that option, so the text is the converter's for the same command line.
'use strict';

const form = document.getElementById('options');
const pictureInput = document.getElementById('picture');
const fontInput = document.getElementById('font');
const fileList = document.getElementById('file-list');
const previews = document.getElementById('previews');
const errorBox = document.getElementById('error');
const notesBox = document.getElementById('notes');
const commandBox = document.getElementById('command');
const sourceBox = document.getElementById('source');
const copyButton = document.getElementById('copy');
const saveButton = document.getElementById('save');
const copiedNote = document.getElementById('copied');
const zoomChoice = document.getElementById('zoom');
const lookChoice = document.getElementById('look');
const cancelButton = document.getElementById('cancel');
const stateNote = document.getElementById('state');

// How a panel shows 0 and 1 bits.
const looks = {
  lcd: { off: [196, 207, 161], on: [33, 41, 28] },
  oled: { off: [8, 10, 14], on: [130, 210, 255] },
};

// The pictures, in the order chosen, or the one font file: each { name, bytes }.
let files = [];
let fontOpen = false;
let lastResult = null;
let updateQueued = false;

// One conversion at a time goes to the worker; while it runs, only the latest request
// waits, and an answer is shown only if nothing was asked since.
let worker = null;
let converting = false;
let waiting = null;
let latestRequest = 0;

// The drawing call of each --for target, by name.
const drawingCalls = new Map();

function addChoice(select, value, text) {
  const option = document.createElement('option');
  option.value = value;
  option.textContent = text;
  select.append(option);
}

function fillChoices(displays, targets) {
  for (const display of displays) {
    const width = display.width === 0 ? 'any width' : display.width;
    addChoice(form.elements.display, display.name, `${display.name}: ${width} x ${display.height}`);
  }
  for (const target of targets) {
    addChoice(form.elements.for, target.name, target.name);
    drawingCalls.set(target.name, target.drawingCall);
  }
}

// Options the converter would not take together are switched off, as a person would
// leave them out: with pictures open, those of fonts; with a font, those of pictures.
function settleControls() {
  const open = files.length === 0 ? '' : fontOpen ? 'font' : 'pictures';
  for (const control of form.elements)
    if (control.dataset.source)
      control.disabled = open !== '' && control.dataset.source !== open;
  const target = !form.elements.for.disabled && form.elements.for.value !== '';
  document.getElementById('for-hint').textContent =
      target ? `draws it with ${drawingCalls.get(form.elements.for.value)}` : '';
  // A library's font format (gfx, u8g2) has the library's declarations and bit order.
  const libraryFont = !form.elements['font-format'].disabled &&
      form.elements['font-format'].value !== '';
  form.elements.layout.disabled = target || libraryFont;
  form.elements.style.disabled = target || libraryFont;
  form.elements.compress.disabled = libraryFont;
  form.elements.name.disabled = !fontOpen && files.length > 1;
  form.elements.threshold.disabled = !document.getElementById('threshold-on').checked ||
      (!form.elements.dither.disabled && form.elements.dither.value === 'ordered');
  document.getElementById('threshold-value').value = form.elements.threshold.value;
}

function commandLine() {
  const options = [];
  for (const control of form.elements) {
    if (!control.name || control.disabled)
      continue;
    if (control.type === 'checkbox') {
      if (control.checked)
        options.push(`--${control.name}`);
    } else if (control.value !== '') {
      options.push(`--${control.name}`, control.value);
    }
  }
  return options;
}

// The most pixels a preview's canvas holds (64 MB): the converter sends no pixels of a
// larger picture, and a zoomed view larger than this is left out.
const kLargestCanvas = 4096 * 4096;

function drawPreview(preview, look, zoom) {
  const figure = document.createElement('figure');
  const caption = document.createElement('figcaption');
  if (!preview.bits) {
    caption.textContent = `${preview.name}: ${preview.width} x ${preview.height}, too large ` +
        'to preview here';
    figure.append(caption);
    return figure;
  }
  const panel = document.createElement('canvas');
  panel.width = preview.panelWidth;
  panel.height = preview.panelHeight;
  const context = panel.getContext('2d');
  const image = context.createImageData(panel.width, panel.height);
  // A pixel a word: a large picture's millions of pixels take milliseconds.
  const pixels = new Uint32Array(image.data.buffer);
  const word = colour => new Uint32Array(new Uint8Array([...colour, 255]).buffer)[0];
  const on = word(look.on);
  pixels.fill(word(look.off));
  // bits: (width + 7) / 8 bytes a row, the leftmost pixel in bit 7, 1 for a 1 bit.
  const stride = (preview.width + 7) >> 3;
  for (let y = 0; y < preview.height; ++y) {
    const row = y * stride;
    for (let x = 0; x < preview.width; ++x)
      if ((preview.bits[row + (x >> 3)] >> (7 - (x & 7))) & 1)
        pixels[y * panel.width + x] = on;
  }
  context.putImageData(image, 0, 0);
  panel.setAttribute('role', 'img');
  panel.setAttribute('aria-label', `${preview.name} at the display's size`);

  const canvases = document.createElement('div');
  canvases.append(panel);
  if (panel.width * zoom * panel.height * zoom <= kLargestCanvas) {
    const zoomed = document.createElement('canvas');
    zoomed.width = panel.width * zoom;
    zoomed.height = panel.height * zoom;
    const zoomedContext = zoomed.getContext('2d');
    zoomedContext.imageSmoothingEnabled = false;
    zoomedContext.drawImage(panel, 0, 0, zoomed.width, zoomed.height);
    zoomed.setAttribute('role', 'img');
    zoomed.setAttribute('aria-label', `${preview.name} zoomed ${zoom} times`);
    canvases.append(zoomed);
  }

  caption.textContent = preview.items > 1
      ? `${preview.name}: a table of ${preview.items} items, side by side`
      : `${preview.name}: ${preview.width} x ${preview.height} on a panel of ` +
        `${preview.panelWidth} x ${preview.panelHeight}`;
  figure.append(canvases, caption);
  return figure;
}

function showPreviews() {
  const look = looks[lookChoice.value];
  const zoom = Number(zoomChoice.value);
  previews.replaceChildren(...(lastResult?.previews ?? []).map(p => drawPreview(p, look, zoom)));
}

// A control as the page labels it: "Threshold", "pad".
function controlLabel(control) {
  const text =
      control.getAttribute('aria-label') ?? control.labels[0]?.textContent ?? control.name;
  return text.split(':')[0].trim();
}

// A refusal's step, which names the converter's options ("--fit display"), as a line in
// the page's words: its controls ('"Fit" set to display'), or the converter's option where
// the page has none.
function stepLine(step) {
  const options = step.options.map(option => {
    const [flag, value] = option.split(' ');
    const control = form.elements[flag.replace(/^--/, '')];
    if (!control)
      return `lcdpage-convert's ${option}`;
    // A value that starts with a capital is a placeholder ("N", "WxH"); another is typed
    // as it is.
    const typed = value !== undefined && !/^[A-Z]/.test(value);
    return `"${controlLabel(control)}"${typed ? ` set to ${value}` : ''}`;
  });
  if (options.length === 0)
    return `${step.effect[0].toUpperCase()}${step.effect.slice(1)}.\n`;
  return `${options.join(' or ')} ${step.effect}.\n`;
}

function showResult(result) {
  lastResult = result;
  copiedNote.textContent = '';
  showText(lastResult?.text ?? '');
  errorBox.textContent =
      (lastResult?.error ?? '') + (lastResult?.steps ?? []).map(stepLine).join('');
  notesBox.textContent = lastResult?.notes ?? '';
  commandBox.textContent = lastResult?.command ?? '';
  copyButton.disabled = saveButton.disabled = !lastResult?.text;
  // The text first: the pictures are drawn once it shows.
  requestAnimationFrame(() => setTimeout(showPreviews));
}

function send(request) {
  converting = true;
  waiting = null;
  showState(true);
  worker.postMessage(request);
}

// Only the worker itself fails this way (its module not loaded, its memory exhausted): the
// converter's own refusals come back as messages.
function stopConverter(failure) {
  if (!worker)
    return;
  worker.terminate();
  worker = null;
  showResult({ error: `The converter stopped (${failure}); reload the page.\n` });
}

function answered({ data }) {
  if (data.failure !== undefined) {
    stopConverter(data.failure);
  } else if (data.displays) {
    // A worker started again after a cancel has nothing new to offer.
    if (document.body.dataset.ready)
      return;
    fillChoices(data.displays, data.targets);
    document.body.dataset.ready = 'true';
    update();
  } else {
    converting = false;
    const latest = data.id === latestRequest;
    if (latest)
      showResult(data.result);
    if (waiting)
      send(waiting);
    else
      showState(false, latest ? data.result : null);
  }
}

function update() {
  updateQueued = false;
  settleControls();
  if (!worker)
    return;
  const request = { id: ++latestRequest, options: commandLine(), files, font: fontOpen };
  if (files.length === 0) {
    waiting = null;
    showResult(null);
  } else if (converting) {
    waiting = request;
  } else {
    send(request);
  }
}

// A slider sends many events while it moves; the text follows at the next frame.
function queueUpdate() {
  if (!updateQueued) {
    updateQueued = true;
    requestAnimationFrame(update);
  }
}

// The kinds of font the converter reads; any other file dropped is a picture.
const fontName = /\.(ttf|otf|bdf|pcf|pcf\.gz)$/i;

// A font is opened instead of pictures, and pictures instead of a font.
async function openFiles(chosen, font) {
  files = await Promise.all(Array.from(chosen, async file =>
      ({ name: file.name, bytes: new Uint8Array(await file.arrayBuffer()) })));
  fontOpen = font;
  (font ? pictureInput : fontInput).value = '';
  fileList.replaceChildren(...files.map(file => {
    const item = document.createElement('li');
    item.textContent = `${file.name} (${file.bytes.length} bytes${font ? ', a font' : ''})`;
    return item;
  }));
  update();
}

function headerFileName() {
  const previews = lastResult?.previews ?? [];
  return previews.length === 1 ? `${previews[0].name}.h` : 'pictures.h';
}

async function copyText() {
  try {
    await navigator.clipboard.writeText(lastResult.text);
    copiedNote.textContent = 'Copied.';
  } catch {
    // Without the clipboard (a page served over plain HTTP), the text is selected for
    // the person to copy.
    selectWholeText();
    copiedNote.textContent = 'Selected: press Ctrl+C to copy.';
  }
}

function saveText() {
  const link = document.createElement('a');
  link.href = URL.createObjectURL(new Blob([lastResult.text], { type: 'text/x-chdr' }));
  link.download = headerFileName();
  link.click();
  URL.revokeObjectURL(link.href);
}

form.addEventListener('input', queueUpdate);
form.addEventListener('change', queueUpdate);
form.addEventListener('submit', event => event.preventDefault());
pictureInput.addEventListener('change', () => openFiles(pictureInput.files, false));
fontInput.addEventListener('change', () => openFiles(fontInput.files, true));
zoomChoice.addEventListener('change', showPreviews);
lookChoice.addEventListener('change', showPreviews);
copyButton.addEventListener('click', copyText);
saveButton.addEventListener('click', saveText);

document.addEventListener('dragover', event => {
  event.preventDefault();
  document.body.classList.add('dropping');
});
document.addEventListener('dragleave', event => {
  if (event.relatedTarget === null)
    document.body.classList.remove('dropping');
});
document.addEventListener('drop', event => {
  event.preventDefault();
  document.body.classList.remove('dropping');
  const dropped = event.dataTransfer.files;
  if (dropped.length === 1 && fontName.test(dropped[0].name))
    openFiles(dropped, true);
  else if (dropped.length > 0)
    openFiles(dropped, false);
});

// The text, drawn whole when short; a long one only as far as it shows, the lines and
// columns in view and some around them, so that a 4096 x 4096 picture's 12 MB of text
// shows at once. Selecting all in it, copying that, Copy and Save take the whole text.
const kWholeText = 200000;
const kAround = 100;
let shownText = '';
let lineStarts = null;
let cell = null;
let drawn = null;
let wholeSelected = false;
const sourceSpace = document.createElement('div');
const sourceLines = document.createElement('div');
sourceSpace.className = 'source-space';
sourceLines.className = 'source-lines';

function lineCount(text) {
  let count = 0;
  for (let at = text.indexOf('\n'); at !== -1; at = text.indexOf('\n', at + 1))
    ++count;
  return count;
}

// The size of a character of the text's monospace font.
function measureCell() {
  sourceLines.textContent = `${'x'.repeat(100)}\n`.repeat(100);
  sourceBox.replaceChildren(sourceLines);
  const box = sourceLines.getBoundingClientRect();
  sourceLines.textContent = '';
  return { width: box.width / 100, height: box.height / 100 };
}

function showText(text) {
  shownText = text;
  wholeSelected = false;
  lineStarts = null;
  if (text.length <= kWholeText) {
    sourceBox.textContent = text;
    return;
  }
  const starts = [0];
  let longest = 0;
  for (let at = text.indexOf('\n'); at !== -1; at = text.indexOf('\n', at + 1)) {
    longest = Math.max(longest, at - starts[starts.length - 1]);
    starts.push(at + 1);
  }
  if (starts[starts.length - 1] !== text.length)
    starts.push(text.length);
  lineStarts = starts;
  cell ??= measureCell();
  sourceSpace.style.height = `${(starts.length - 1) * cell.height}px`;
  sourceSpace.style.width = `${longest * cell.width}px`;
  sourceBox.replaceChildren(sourceSpace, sourceLines);
  sourceBox.scrollTo(0, 0);
  drawn = null;
  drawLines();
}

function drawLines() {
  if (!lineStarts)
    return;
  const top = Math.floor(sourceBox.scrollTop / cell.height);
  const bottom = Math.ceil((sourceBox.scrollTop + sourceBox.clientHeight) / cell.height);
  const left = Math.floor(sourceBox.scrollLeft / cell.width);
  const right = Math.ceil((sourceBox.scrollLeft + sourceBox.clientWidth) / cell.width);
  if (drawn && top >= drawn.top && bottom <= drawn.bottom && left >= drawn.left &&
      right <= drawn.right)
    return;
  const lines = lineStarts.length - 1;
  drawn = {
    top: Math.max(0, top - kAround), bottom: Math.min(lines, bottom + kAround),
    left: Math.max(0, left - kAround), right: right + kAround,
  };
  const pieces = [];
  for (let line = drawn.top; line < drawn.bottom; ++line) {
    const end = lineStarts[line + 1] - (shownText[lineStarts[line + 1] - 1] === '\n' ? 1 : 0);
    pieces.push(shownText.slice(Math.min(end, lineStarts[line] + drawn.left),
                                Math.min(end, lineStarts[line] + drawn.right)));
  }
  sourceLines.textContent = pieces.join('\n');
  sourceLines.style.transform =
      `translate(${drawn.left * cell.width}px, ${drawn.top * cell.height}px)`;
  if (wholeSelected)
    window.getSelection().selectAllChildren(sourceLines);
}

function selectWholeText() {
  window.getSelection().selectAllChildren(lineStarts ? sourceLines : sourceBox);
  wholeSelected = true;
}

sourceBox.addEventListener('scroll', () => requestAnimationFrame(drawLines));
sourceBox.addEventListener('keydown', event => {
  if ((event.ctrlKey || event.metaKey) && event.key.toLowerCase() === 'a') {
    event.preventDefault();
    selectWholeText();
  }
});
sourceBox.addEventListener('mousedown', () => {
  wholeSelected = false;
});
sourceBox.addEventListener('copy', event => {
  if (!wholeSelected || !lineStarts)
    return;
  event.preventDefault();
  event.clipboardData.setData('text/plain', shownText);
});

// While the worker converts, Cancel stops it at once: the worker is ended and a fresh one
// started, which converts the next picture or the next change of a control.
function startWorker() {
  worker = new Worker('worker.js');
  worker.addEventListener('message', answered);
  worker.addEventListener('error', event => {
    event.preventDefault();
    stopConverter(event.message || 'its script did not load');
  });
}

function showState(busy, result) {
  cancelButton.disabled = !busy;
  if (busy)
    stateNote.textContent = 'Converting\u2026';
  else if (result?.error)
    stateNote.textContent = 'Refused: see the message below.';
  else if (result)
    stateNote.textContent = `Converted: ${lineCount(result.text)} lines of C source.`;
  else
    stateNote.textContent = '';
}

function cancelConversion() {
  if (!converting || !worker)
    return;
  worker.terminate();
  converting = false;
  waiting = null;
  ++latestRequest;
  showResult(null);
  cancelButton.disabled = true;
  stateNote.textContent = 'Stopped. Open a picture or change a control to convert again.';
  startWorker();
}

cancelButton.addEventListener('click', cancelConversion);

// The drop area is also a button that opens the chooser of pictures, for the keyboard; on
// a phone the options start folded, so that the result is near the top.
document.getElementById('drop').addEventListener('click', () => pictureInput.click());
if (matchMedia('(max-width: 40rem)').matches)
  document.getElementById('options-fold').open = false;

startWorker();
