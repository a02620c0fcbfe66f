#!/usr/bin/env node
'use strict';
// Traces one PNG picture to SVG with imagetracerjs and its default options:
//   node bench/peers/imagetracer.js IN.png OUT.svg
// The imagetracerjs library takes decoded pixels (an object with width, height
// and RGBA data): pngjs decodes the PNG.
const { PNG } = require('pngjs');
const ImageTracer = require('imagetracerjs');
const { runTracer } = require('./trace');

function decode(bytes) {
  try {
    return PNG.sync.read(bytes);
  } catch (err) {
    throw new Error(`not a PNG picture that pngjs can decode (${err.message})`);
  }
}

runTracer('imagetracerjs', (bytes) => ImageTracer.imagedataToSVG(decode(bytes)));
