// The page's controls around the converter compiled to WebAssembly, which runs in
// worker.js: every control of the options form whose name is one of lcdpage-convert's long
// options becomes that option, so the text is the converter's for the same command line.
'use strict';

const form = document.getElementById('options');
const pictureInput = document.getElementById('picture');
const fontInput = document.getElementById('font');
const pictureList = document.getElementById('picture-list');
const previewBox = document.getElementById('preview');
const pasteBox = document.getElementById('paste');
const decoderButton = document.getElementById('emit-decoder');
const playButton = document.getElementById('play');
const stepButton = document.getElementById('step');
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

// The pictures, in the list's order, or the one font file: each { name, file, id,
// arrayName }, file the person's File, which the worker reads (once for its id), arrayName
// the name typed in the list ('' for the converter's).
let files = [];
// The file of --chars-from: { name, file, id, option }, or null.
let charactersFile = null;
let openedFiles = 0;
let fontOpen = false;
let lastResult = null;
let updateQueued = false;

// One conversion at a time goes to the worker; while it runs, only the latest request
// waits, and an answer is shown only if nothing was asked since.
let worker = null;
let converting = false;
let waiting = null;
let latestRequest = 0;

// Each target's calls by format and the format it writes without one; each display's format;
// each pixel format's row of the converter's table.
const drawingCalls = new Map();
const displayPixels = new Map();
const pixelFormats = new Map();

function addChoice(select, value, text) {
  const option = document.createElement('option');
  option.value = value;
  option.textContent = text;
  select.append(option);
}

function fillChoices(displays, targets, formats) {
  for (const format of formats) {
    pixelFormats.set(format.name, format);
    if (format.name !== 'mono')
      addChoice(form.elements.pixels, format.name,
                format.colour ? format.name : `${format.name}: ${format.greys} greys`);
  }
  for (const display of displays) {
    const width = display.width === 0 ? 'any width' : display.width;
    const pixels = display.pixels === 'mono' ? '' : `, ${display.pixels}`;
    addChoice(form.elements.display, display.name,
              `${display.name}: ${width} x ${display.height}${pixels}`);
    displayPixels.set(display.name, display.pixels);
  }
  for (const target of targets) {
    addChoice(form.elements.for, target.name, target.name);
    drawingCalls.set(target.name, target);
  }
}

// A control that does not apply is off and shows nothing; the person's value comes back
// when it applies again.
function setApplies(control, applies) {
  if (control.disabled === !applies)
    return;
  control.disabled = !applies;
  if (control.type === 'file' || control.type === 'button' || control.type === 'range')
    return;
  const checkbox = control.type === 'checkbox';
  if (!applies) {
    control.dataset.kept = checkbox ? String(control.checked) : control.value;
    if (checkbox)
      control.checked = false;
    else if (control.tagName === 'SELECT')
      control.selectedIndex = -1;
    else
      control.value = '';
    if (control.placeholder) {
      control.dataset.placeholder = control.placeholder;
      control.placeholder = '';
    }
    return;
  }
  if (checkbox)
    control.checked = control.dataset.kept === 'true';
  else
    control.value = control.dataset.kept ?? '';
  if (control.dataset.placeholder !== undefined)
    control.placeholder = control.dataset.placeholder;
}

// Options the converter would not take together are switched off, as a person would
// leave them out: with pictures open, those of fonts; with a font, those of pictures.
// Each rule reads the controls it depends on after they are settled themselves.
function settleControls() {
  const open = files.length === 0 ? '' : fontOpen ? 'font' : 'pictures';
  const elements = form.elements;
  const on = name => !elements[name].disabled;
  const given = name => on(name) && elements[name].value !== '';
  for (const control of elements)
    if (control.dataset.source)
      setApplies(control, open === '' || control.dataset.source === open);
  // A grey or colour format has no layout, threshold or padding of one bit. Without one
  // named, a target writes its first format, a display its controller's.
  const target = given('for');
  const library = target ? drawingCalls.get(elements.for.value) : null;
  const chosen = given('pixels') ? elements.pixels.value
      : library ? library.firstPixels
      : given('display') ? displayPixels.get(elements.display.value) : 'mono';
  const pixels = chosen === 'mono' ? '' : chosen;
  const levels = pixels !== '';
  const format = pixelFormats.get(chosen);
  setApplies(elements['pixel-order'], levels && format.pixelOrder);
  setApplies(elements['byte-order'], levels && format.byteOrder);
  setApplies(elements['channel-order'], levels && format.colour);
  setApplies(elements.mask, levels);
  setApplies(elements.pad, on('pad') && !levels);
  setApplies(elements.art, !levels);
  const call = library ? library.calls[chosen] : undefined;
  document.getElementById('for-hint').textContent = !library ? ''
      : call ? `draws it with ${call}`
      : `draws only ${Object.keys(library.calls).join(', ')}`;
  // A library's font format (gfx, u8g2) has the library's declarations and bit order.
  const libraryFont = given('font-format');
  setApplies(elements.layout, !target && !libraryFont && !levels);
  setApplies(elements.style, !target && !libraryFont);
  setApplies(elements.compress, !libraryFont);
  const several = open === 'pictures' && files.length > 1;
  setApplies(elements['name-from-file'], open !== 'font' && !several);
  setApplies(elements.name, !several && !(on('name-from-file') && elements['name-from-file'].checked));
  // The page layout's RAM geometry, which a display sets itself.
  const pages = !target && (!on('layout') || ['', 'pages'].includes(elements.layout.value));
  const geometry = open !== 'font' && pages && !given('display') && !levels;
  setApplies(elements['chip-width'], geometry && elements['ram-width'].value === '');
  setApplies(elements['ram-width'], geometry && !given('chip-width'));
  setApplies(elements.offset, geometry && given('ram-width'));
  setApplies(elements.chars, open !== 'pictures' && charactersFile === null);
  decoderButton.disabled = !(on('compress') && elements.compress.value === 'rle');
  const thresholdOn = document.getElementById('threshold-on').checked;
  elements.threshold.disabled =
      !thresholdOn || (on('dither') && elements.dither.value === 'ordered') || levels;
  document.getElementById('threshold-value').value =
      elements.threshold.disabled ? 'off' : elements.threshold.value;
}

function commandLine() {
  const options = [];
  for (const control of form.elements) {
    if (!control.name || control.disabled || control.type === 'button')
      continue;
    if (control.type === 'file') {
      if (charactersFile)
        options.push(`--${control.name}`, charactersFile.name);
    } else if (control.type === 'checkbox') {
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
  // A grey or colour panel is dark where nothing is drawn, as an unlit OLED or TFT.
  pixels.fill(word(preview.rgba ? [0, 0, 0] : look.off));
  if (preview.rgba) {
    // A grey or colour format's levels, in their own colours whatever the look.
    const colours = new Uint32Array(preview.rgba.buffer, 0, preview.width * preview.height);
    for (let y = 0; y < preview.height; ++y)
      pixels.set(colours.subarray(y * preview.width, (y + 1) * preview.width), y * panel.width);
  } else {
    // bits: (width + 7) / 8 bytes a row, the leftmost pixel in bit 7, 1 for a 1 bit.
    const stride = (preview.width + 7) >> 3;
    for (let y = 0; y < preview.height; ++y) {
      const row = y * stride;
      for (let x = 0; x < preview.width; ++x)
        if ((preview.bits[row + (x >> 3)] >> (7 - (x & 7))) & 1)
          pixels[y * panel.width + x] = on;
    }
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

// The first table of items plays in #preview, one item at a time at its GIF's delays (a
// tile every half second); data-frames is its count, 1 for stills, data-frame the item
// shown. Pause holds it; Next frame shows the next one and holds it.
const kTileDelay = 500;
// As browsers show a GIF frame of no delay.
const kNoDelay = 100;
const player = { preview: null, frame: 0, paused: false, timer: 0, figure: null };

function frameOf(preview, k) {
  return {
    name: preview.name, items: 1, width: preview.frameWidth, height: preview.frameHeight,
    panelWidth: preview.frameWidth, panelHeight: preview.frameHeight, bits: preview.frames[k],
  };
}

function showFrame() {
  const { preview } = player;
  const figure = drawPreview(frameOf(preview, player.frame), looks[lookChoice.value],
                             Number(zoomChoice.value));
  figure.querySelector('figcaption').textContent =
      `${preview.name}: item ${player.frame + 1} of ${preview.frames.length}, ` +
      `${preview.frameWidth} x ${preview.frameHeight}`;
  player.figure.replaceWith(figure);
  player.figure = figure;
  previewBox.dataset.frame = String(player.frame);
  clearTimeout(player.timer);
  if (!player.paused) {
    const delay = preview.delays.length > 0 ? preview.delays[player.frame] || kNoDelay
                                            : kTileDelay;
    player.timer = setTimeout(() => {
      player.frame = (player.frame + 1) % preview.frames.length;
      showFrame();
    }, delay);
  }
}

function showPreviews() {
  clearTimeout(player.timer);
  const look = looks[lookChoice.value];
  const zoom = Number(zoomChoice.value);
  const shown = lastResult?.previews ?? [];
  const playing = shown.find(preview => preview.frames);
  const figures = shown.map(preview => drawPreview(preview, look, zoom));
  // An LCD's or an OLED's two colours are for one-bit previews only.
  lookChoice.disabled = shown.length > 0 && shown.every(preview => preview.rgba);
  previewBox.replaceChildren(...figures);
  previewBox.dataset.frames = String(playing ? playing.frames.length : shown.length > 0 ? 1 : 0);
  previewBox.dataset.frame = '0';
  playButton.closest('.player').hidden = !playing;
  if (player.preview !== playing) {
    player.preview = playing;
    player.frame = 0;
  }
  if (!playing)
    return;
  player.frame %= playing.frames.length;
  player.figure = figures[shown.indexOf(playing)];
  showFrame();
}

function pause(paused) {
  player.paused = paused;
  playButton.textContent = paused ? 'Play' : 'Pause';
  playButton.setAttribute('aria-pressed', String(paused));
  showFrame();
}

playButton.addEventListener('click', () => pause(!player.paused));
stepButton.addEventListener('click', () => {
  player.frame = (player.frame + 1) % player.preview.frames.length;
  pause(true);
});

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
  showText(lastResult?.text ?? null);
  errorBox.textContent =
      (lastResult?.error ?? '') + (lastResult?.steps ?? []).map(stepLine).join('');
  notesBox.textContent = lastResult?.notes ?? '';
  const renamed = files.filter(file => file.arrayName !== '' && files.length > 1);
  commandBox.textContent = (lastResult?.command ?? '') + (renamed.length === 0 || !lastResult?.command ? ''
      : `\n# then named on this page: ${renamed.map(f => `${f.name} as ${f.arrayName}`).join(', ')}`);
  showPictureNames();
  copyButton.disabled = saveButton.disabled = !lastResult?.text?.size;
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
    fillChoices(data.displays, data.targets, data.formats);
    document.body.dataset.ready = 'true';
    update();
  } else {
    converting = false;
    const latest = data.id === latestRequest;
    if (latest) {
      // The text's pieces were moved from the worker rather than copied.
      if (data.result.text !== undefined)
        data.result.text = sourceText(data.result.text, data.result.lineStarts);
      showResult(data.result);
    }
    if (waiting)
      send(waiting);
    else
      showState(false, latest ? data.result : null);
  }
}

// The options --decode reads a pasted array with: those of the controls that apply to it.
function decodeOptions() {
  const options = [];
  for (const name of ['for', 'layout', 'display', 'chip-width', 'ram-width', 'offset', 'name',
                      'max-memory']) {
    const control = form.elements[name];
    if (!control.disabled && control.value !== '')
      options.push(`--${name}`, control.value);
  }
  for (const control of [document.getElementById('width'), document.getElementById('height')])
    if (control.value !== '')
      options.push(`--${control.name}`, control.value);
  return options;
}

function request() {
  if (pasteBox.value.trim() !== '')
    return { id: ++latestRequest, options: decodeOptions(), paste: pasteBox.value };
  const sent = files.map(({ name, file, id, arrayName }) =>
      ({ name, file, id, arrayName: fontOpen || files.length === 1 ? '' : arrayName }));
  if (charactersFile && fontOpen)
    sent.push(charactersFile);
  return { id: ++latestRequest, options: commandLine(), files: sent, font: fontOpen };
}

function update() {
  updateQueued = false;
  settleControls();
  if (!worker)
    return;
  const asked = request();
  if (files.length === 0 && asked.paste === undefined) {
    waiting = null;
    showResult(null);
  } else if (converting) {
    waiting = asked;
  } else {
    send(asked);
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

// A font is opened instead of pictures, and pictures instead of a font; pictures chosen
// are the list, as the file input shows them, and pictures dropped join it. Until the
// person sets the threshold, its checkbox is on for pictures, so that a photo converts,
// and off for a font, as the converter renders one without --threshold.
function openFiles(chosen, font, join = false) {
  const opened = Array.from(chosen, file =>
      ({ name: file.name, file, id: ++openedFiles, arrayName: '' }));
  files = join && !font && !fontOpen ? [...files, ...opened] : opened;
  fontOpen = font;
  pasteBox.value = '';
  (font ? pictureInput : fontInput).value = '';
  const thresholdOn = document.getElementById('threshold-on');
  if (!thresholdOn.dataset.touched)
    thresholdOn.checked = !font;
  showPictureList();
  update();
}

// An item a picture, with its array's name to edit, buttons to move it and to remove it;
// a font is one item of its own.
function showPictureList() {
  pictureList.replaceChildren(...files.map((file, k) => {
    const item = document.createElement('li');
    const size = `(${file.file.size} bytes${fontOpen ? ', a font' : ''})`;
    if (fontOpen) {
      item.textContent = `${file.name} ${size}`;
      return item;
    }
    const name = document.createElement('input');
    name.className = 'picture-name';
    name.type = 'text';
    name.spellcheck = false;
    name.autocomplete = 'off';
    name.setAttribute('aria-label', `Array name of ${file.name}`);
    name.value = file.arrayName;
    name.addEventListener('input', () => {
      file.arrayName = name.value;
      name.dataset.edited = 'true';
      if (files.length === 1)
        form.elements.name.value = name.value;
      queueUpdate();
    });
    const button = (className, text, label, action, disabled) => {
      const made = document.createElement('button');
      made.type = 'button';
      made.className = className;
      made.textContent = text;
      made.setAttribute('aria-label', label);
      made.disabled = disabled;
      made.addEventListener('click', action);
      return made;
    };
    const move = by => () => {
      files.splice(k + by, 0, ...files.splice(k, 1));
      showPictureList();
      pictureList.children[k + by].querySelector(by < 0 ? '.picture-up' : '.picture-down')
          ?.focus();
      update();
    };
    const label = document.createElement('span');
    label.textContent = ` ${file.name} ${size} `;
    item.append(name, label,
                button('picture-up', '\u2191', `Move ${file.name} up`, move(-1), k === 0),
                button('picture-down', '\u2193', `Move ${file.name} down`, move(1),
                       k === files.length - 1),
                button('picture-remove', 'Remove', `Remove ${file.name}`, () => {
                  files.splice(k, 1);
                  if (files.length === 0)
                    pictureInput.value = '';
                  // One picture left is named by Name, as --name names it; Name is off
                  // until the list is settled, and takes the name when it turns on.
                  if (files.length === 1 && files[0].arrayName !== '')
                    form.elements.name.dataset.kept = files[0].arrayName;
                  showPictureList();
                  update();
                }, false));
    return item;
  }));
  showPictureNames();
}

// A name not typed in the list is the one the converter gave the array.
function showPictureNames() {
  if (fontOpen)
    return;
  const named = (lastResult?.previews ?? []).map(preview => preview.name);
  pictureList.querySelectorAll('.picture-name').forEach((input, k) => {
    if (!input.dataset.edited && named.length === files.length && document.activeElement !== input)
      input.value = named[k];
  });
}

function headerFileName() {
  const previews = lastResult?.previews ?? [];
  return previews.length === 1 ? `${previews[0].name}.h` : 'pictures.h';
}

async function copyText() {
  try {
    await navigator.clipboard.writeText(lastResult.text.whole());
    copiedNote.textContent = 'Copied.';
  } catch {
    // Without the clipboard (a page served over plain HTTP), the text is selected for
    // the person to copy.
    selectWholeText();
    copiedNote.textContent = 'Selected: press Ctrl+C to copy.';
  }
}

// parts: strings or bytes, as a Blob takes them.
function saveFile(parts, name) {
  const link = document.createElement('a');
  link.href = URL.createObjectURL(new Blob(parts, { type: 'text/x-chdr' }));
  link.download = name;
  link.click();
  URL.revokeObjectURL(link.href);
}

function saveText() {
  saveFile(lastResult.text.pieces, headerFileName());
}

form.addEventListener('input', queueUpdate);
form.addEventListener('change', queueUpdate);
form.addEventListener('submit', event => event.preventDefault());
pictureInput.addEventListener('change', () => openFiles(pictureInput.files, false));
fontInput.addEventListener('change', () => openFiles(fontInput.files, true));
zoomChoice.addEventListener('change', showPreviews);
lookChoice.addEventListener('change', showPreviews);
copyButton.addEventListener('click', copyText);
decoderButton.addEventListener('click', () => {
  if (lastResult?.decoder)
    saveFile([lastResult.decoder], 'rle.h');
});
// Setting the checkbox or moving the slider keeps the threshold as the person set it.
for (const control of [document.getElementById('threshold-on'), form.elements.threshold])
  control.addEventListener('input', () => {
    document.getElementById('threshold-on').dataset.touched = 'true';
  });
form.elements['chars-from'].addEventListener('change', ({ target }) => {
  const chosen = target.files[0];
  charactersFile = chosen ? { name: chosen.name, file: chosen, id: ++openedFiles,
                              option: '--chars-from' } : null;
  queueUpdate();
});
for (const id of ['paste', 'width', 'height'])
  document.getElementById(id).addEventListener('input', queueUpdate);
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
    openFiles(dropped, false, true);
});

// The converter's text as the worker sends it: its UTF-8 bytes in pieces of whole lines, and
// where each line starts in them (the text's size last). Only the lines shown are decoded,
// the whole text when it is copied; it is saved as the bytes are.
function sourceText(pieces, starts) {
  const decoder = new TextDecoder();
  let whole = null;
  return {
    size: starts[starts.length - 1],
    lines: starts.length - 1,
    starts,
    // The lines first to last - 1 without their '\n', each cut after its first `width`
    // characters or more: a character takes at most 4 bytes, and a line of a large
    // picture's text 24,000.
    slice(first, last, width) {
      const found = [];
      let piece = 0;
      let pieceStart = 0;
      for (let line = first; line < last; ++line) {
        while (starts[line] >= pieceStart + pieces[piece].length)
          pieceStart += pieces[piece++].length;
        const end = Math.min(starts[line + 1] - 1, starts[line] + 4 * width);
        found.push(decoder.decode(
            pieces[piece].subarray(starts[line] - pieceStart, end - pieceStart)));
      }
      return found;
    },
    whole: () => whole ??= pieces.map(piece => decoder.decode(piece)).join(''),
    pieces,
  };
}

// The text, drawn whole when short; a long one only as far as it shows, the lines and
// columns in view and some around them, so that a 4096 x 4096 picture's 12 MB of text
// shows at once. Selecting all in it, copying that, Copy and Save take the whole text.
const kWholeText = 200000;
const kAround = 100;
let shownText = null;
let drawnInPart = false;
let cell = null;
let drawn = null;
let wholeSelected = false;
const sourceSpace = document.createElement('div');
const sourceLines = document.createElement('div');
sourceSpace.className = 'source-space';
sourceLines.className = 'source-lines';

// The size of a character of the text's monospace font.
function measureCell() {
  sourceLines.textContent = `${'x'.repeat(100)}\n`.repeat(100);
  sourceBox.replaceChildren(sourceLines);
  const box = sourceLines.getBoundingClientRect();
  sourceLines.textContent = '';
  return { width: box.width / 100, height: box.height / 100 };
}

// text: a sourceText, or null.
function showText(text) {
  shownText = text;
  wholeSelected = false;
  drawnInPart = text !== null && text.size > kWholeText;
  if (!drawnInPart) {
    sourceBox.textContent = text?.whole() ?? '';
    return;
  }
  // In bytes, a little wider than the characters where some take more than one.
  let longest = 0;
  for (let line = 0; line < text.lines; ++line)
    longest = Math.max(longest, text.starts[line + 1] - text.starts[line] - 1);
  cell ??= measureCell();
  sourceSpace.style.height = `${text.lines * cell.height}px`;
  sourceSpace.style.width = `${longest * cell.width}px`;
  sourceBox.replaceChildren(sourceSpace, sourceLines);
  sourceBox.scrollTo(0, 0);
  drawn = null;
  drawLines();
}

function drawLines() {
  if (!drawnInPart)
    return;
  const top = Math.floor(sourceBox.scrollTop / cell.height);
  const bottom = Math.ceil((sourceBox.scrollTop + sourceBox.clientHeight) / cell.height);
  const left = Math.floor(sourceBox.scrollLeft / cell.width);
  const right = Math.ceil((sourceBox.scrollLeft + sourceBox.clientWidth) / cell.width);
  if (drawn && top >= drawn.top && bottom <= drawn.bottom && left >= drawn.left &&
      right <= drawn.right)
    return;
  drawn = {
    top: Math.max(0, top - kAround), bottom: Math.min(shownText.lines, bottom + kAround),
    left: Math.max(0, left - kAround), right: right + kAround,
  };
  sourceLines.textContent = shownText.slice(drawn.top, drawn.bottom, drawn.right)
      .map(line => line.slice(drawn.left, drawn.right)).join('\n');
  sourceLines.style.transform =
      `translate(${drawn.left * cell.width}px, ${drawn.top * cell.height}px)`;
  if (wholeSelected)
    window.getSelection().selectAllChildren(sourceLines);
}

function selectWholeText() {
  window.getSelection().selectAllChildren(drawnInPart ? sourceLines : sourceBox);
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
  if (!wholeSelected || !drawnInPart)
    return;
  event.preventDefault();
  event.clipboardData.setData('text/plain', shownText.whole());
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
  else if (result?.text === undefined && result)
    stateNote.textContent = 'Read back: the pasted array is shown as the preview.';
  else if (result)
    stateNote.textContent = `Converted: ${result.text.lines} lines of C source.`;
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
