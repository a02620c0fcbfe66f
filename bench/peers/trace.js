'use strict';
// What every peer script shares: the command line, reading the picture, writing
// the drawing, and errors that name the file and the reason.
const fs = require('node:fs');
const path = require('node:path');

function fail(message) {
  process.stderr.write(`${message}\n`);
  process.exit(1);
}

// Runs TRACE (a function from the PNG file's bytes to SVG text) on the command
// line's picture: node SCRIPT IN.png OUT.svg. The drawing is written to a
// temporary file next to OUT.svg and renamed, so a failed run leaves nothing
// half written.
function runTracer(name, trace) {
  const args = process.argv.slice(2);
  if (args.length !== 2) {
    fail(`usage: node ${path.basename(process.argv[1])} IN.png OUT.svg  (traces with ${name}'s default options)`);
  }
  const [input, output] = args;
  let bytes;
  try {
    bytes = fs.readFileSync(input);
  } catch (err) {
    fail(`${input}: cannot read: ${err.message}`);
  }
  let svg;
  try {
    svg = trace(bytes);
  } catch (err) {
    fail(`${input}: ${name} cannot trace it: ${err.message}`);
  }
  const temporary = `${output}.${process.pid}.tmp`;
  try {
    fs.writeFileSync(temporary, svg);
    fs.renameSync(temporary, output);
  } catch (err) {
    fs.rmSync(temporary, { force: true });
    fail(`${output}: cannot write: ${err.message}`);
  }
}

module.exports = { runTracer };
