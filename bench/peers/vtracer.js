#!/usr/bin/env node
'use strict';
// Traces one PNG picture to SVG with VTracer (the npm package
// @neplex/vectorizer) and its default options:
//   node bench/peers/vtracer.js IN.png OUT.svg
const { vectorizeSync } = require('@neplex/vectorizer');
const { runTracer } = require('./trace');

runTracer('VTracer', (bytes) => vectorizeSync(bytes));
