#!/usr/bin/env node
'use strict';
// Traces one PNG picture to SVG with imagetracerjs and its default options:
//   node bench/peers/imagetracer.js IN.png OUT.svg
// imagetracerjs takes decoded pixels (an object with width, height and RGBA
// data) and loads no files in Node: pngjs decodes the PNG.
const { PNG } = require('pngjs');
const ImageTracer = require('imagetracerjs');
const { runTracer } = require('./trace');

runTracer('imagetracerjs', (bytes) => ImageTracer.imagedataToSVG(PNG.sync.read(bytes)));
