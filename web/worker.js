// The converter compiled to WebAssembly (lcdpage.js), off the page's thread so that the
// page answers while a large picture converts. It first posts the lists of displays and
// targets, then answers each { id, options, files, font }, each file a { name, file, id }
// with the person's File, or { id, options, paste } for a pasted C array read back, with
// { id, result }, the text as pieces of its UTF-8 bytes; a failure of the converter itself
// (its module not loaded, its memory exhausted) is posted as { failure }, after which it
// takes no more work.
'use strict';

importScripts('lcdpage.js');

let converter = null;
// The bytes of the files of the latest request, by the page's id for each: a file is read
// here once, into memory the converter's file system takes as it is, and a control changed
// converts it again without a copy.
let opened = new Map();

function fail(failure) {
  converter = null;
  postMessage({ failure: String(failure) });
}

// The engine runs a module first as it compiled it quickly on loading, about half as fast
// as the code it then makes for what runs often. A few conversions of a picture of 1024 x
// 1024 pixels, before the page is told the worker is ready, have it make that code for the
// picture reader, the one-bit steps and the text's writer: the person's first large picture
// converts at full speed.
function warmUp(module) {
  const side = 1024;
  const header = new TextEncoder().encode(`P5\n${side} ${side}\n255\n`);
  const bytes = new Uint8Array(header.length + side * side);
  bytes.set(header);
  for (let i = 0; i < side * side; ++i)
    bytes[header.length + i] = (i ^ (i >> 10)) & 255;
  for (const options of [['--threshold', '128'], ['--dither', 'floyd-steinberg']])
    for (let round = 0; round < 2; ++round)
      module.convert(options, [{ name: 'warm-up.pgm', bytes, arrayName: '' }], false);
}

const ready = createLcdpage().then(module => {
  warmUp(module);
  converter = module;
  postMessage({ displays: module.displays(), targets: module.targets(), formats: module.formats() });
}, fail);

// The files with their bytes, or the refusal of one that cannot be read (removed or changed
// since it was chosen).
function read(files) {
  const reader = new FileReaderSync();
  const kept = new Map();
  const withBytes = [];
  for (const { file, id, ...rest } of files) {
    try {
      kept.set(id, opened.get(id) ?? new Uint8Array(reader.readAsArrayBuffer(file)));
    } catch (failure) {
      // All that the browser tells of a file removed or changed on disk.
      const gone = ['NotReadableError', 'NotFoundError'].includes(failure.name);
      return {
        error: `${rest.name}: cannot read the file: ` +
               `${gone ? 'it is gone or changed since it was chosen' : failure.message}\n`,
        steps: gone ? [{ options: [], effect: 'open the file again' }] : [],
      };
    }
    withBytes.push({ ...rest, bytes: kept.get(id) });
  }
  opened = kept;
  return withBytes;
}

function work(data) {
  if (data.paste !== undefined)
    return converter.decode(data.options, data.paste);
  const files = read(data.files);
  return files.error ? files : converter.convert(data.options, files, data.font);
}

onmessage = async ({ data }) => {
  await ready;
  if (!converter)
    return;
  try {
    const result = work(data);
    // The text and the previews' pixels move to the page rather than being copied.
    const moved = [...(result.text ?? []), result.lineStarts,
                   ...(result.previews ?? []).flatMap(preview => [preview.bits, preview.rgba])];
    postMessage({ id: data.id, result },
                moved.filter(values => values).map(values => values.buffer));
  } catch (failure) {
    fail(failure);
  }
};
