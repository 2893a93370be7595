// The converter compiled to WebAssembly (lcdpage.js), off the page's thread so that the
// page answers while a large picture converts. It first posts the lists of displays and
// targets, then answers each { id, options, files, font }, or { id, options, paste } for a
// pasted C array read back, with { id, result }; a failure
// of the converter itself (its module not loaded, its memory exhausted) is posted as
// { failure }, after which it takes no more work.
'use strict';

importScripts('lcdpage.js');

let converter = null;

function fail(failure) {
  converter = null;
  postMessage({ failure: String(failure) });
}

const ready = createLcdpage().then(module => {
  converter = module;
  postMessage({ displays: module.displays(), targets: module.targets() });
}, fail);

onmessage = async ({ data }) => {
  await ready;
  if (!converter)
    return;
  try {
    const result = data.paste !== undefined ? converter.decode(data.options, data.paste)
                                            : converter.convert(data.options, data.files, data.font);
    // The previews' pixels move to the page rather than being copied.
    postMessage({ id: data.id, result },
                (result.previews ?? []).filter(p => p.bits).map(p => p.bits.buffer));
  } catch (failure) {
    fail(failure);
  }
};
