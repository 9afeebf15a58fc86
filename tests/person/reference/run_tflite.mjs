#!/usr/bin/env node
// Runs a .tflite model with LiteRT.js (TensorFlow Lite's JavaScript runtime)
// on its WebAssembly CPU backend (XNNPACK), as an independent reference for
// the plugin's own GLSL implementation of the person-segmentation network.
//
//   node run_tflite.mjs MODEL.tflite IN.f32 OUT.f32 [IN2.f32 OUT2.f32 ...]
//
// Each IN is raw little-endian float32 holding exactly the model input's
// element count (NHWC, e.g. 1x144x256x3 for the landscape selfie model);
// each OUT receives the output tensor the same way. The model is loaded once
// for all pairs. Shapes and per-inference times go to stderr; any failure
// prints a message and exits with status 1.
//
// LiteRT.js is written for browsers: its loader pulls the Emscripten script
// in through `importScripts` (as in a worker) and reads the factory back from
// `self`. Both are provided here; the Emscripten script itself detects Node
// and reads its .wasm with fs.
//
// The WebAssembly build is pinned to the one without relaxed SIMD
// ("compat"): relaxed SIMD lets the engine choose fused or unfused
// multiply-add, so results could differ between machines and Node versions.
// LITERT_WASM_JS=/path/to/litert_wasm_*.js picks another build (for
// comparisons); LITERT_VERBOSE=1 shows LiteRT's own log.

import fs from 'node:fs';
import path from 'node:path';
import vm from 'node:vm';
import {createRequire} from 'node:module';
import {fileURLToPath} from 'node:url';

const USAGE = 'usage: node run_tflite.mjs MODEL.tflite IN.f32 OUT.f32 [IN2.f32 OUT2.f32 ...]';
const verbose = !!process.env.LITERT_VERBOSE;

// LiteRT's and the WebAssembly module's log lines, shown on failure (or with
// LITERT_VERBOSE) so a successful run prints only what this script says.
const runtimeLog = [];
function logRuntime(line) {
  if (verbose) process.stderr.write(`${line}\n`);
  else runtimeLog.push(String(line));
}

// withLog: the failure came from the runtime, whose log may tell why.
function fail(message, withLog = false) {
  if (withLog && !verbose && runtimeLog.length > 0) {
    process.stderr.write(`LiteRT log:\n${runtimeLog.map((l) => `  ${l}`).join('\n')}\n`);
  }
  process.stderr.write(`run_tflite: ${message}\n`);
  process.exit(1);
}

function shapeText(shape) {
  return Array.from(shape).join('x');
}

function elementCount(shape) {
  return Array.from(shape).reduce((a, b) => a * b, 1);
}

function readFloat32LE(file, expectedCount, shape) {
  let bytes;
  try {
    bytes = fs.readFileSync(file);
  } catch (e) {
    fail(`cannot read input ${file}: ${e.message}`);
  }
  const expectedBytes = expectedCount * 4;
  if (bytes.length !== expectedBytes) {
    fail(`input ${file} has ${bytes.length} bytes; the model input ${shapeText(shape)} ` +
         `float32 needs exactly ${expectedBytes} (${expectedCount} values)`);
  }
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  const values = new Float32Array(expectedCount);
  for (let i = 0; i < expectedCount; ++i) values[i] = view.getFloat32(i * 4, true);
  return values;
}

function writeFloat32LE(file, values) {
  const bytes = Buffer.alloc(values.length * 4);
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  for (let i = 0; i < values.length; ++i) view.setFloat32(i * 4, values[i], true);
  try {
    fs.writeFileSync(file, bytes);
  } catch (e) {
    fail(`cannot write output ${file}: ${e.message}`);
  }
}

// What a browser worker offers and LiteRT.js's loader expects: `self` as the
// global object, and `importScripts` running a classic script in global
// scope. The Emscripten script wants CommonJS's require/__filename/__dirname
// under Node, so it runs inside a function that supplies them and hands its
// `ModuleFactory` back on `self`.
function provideWorkerGlobals() {
  globalThis.self = globalThis;
  globalThis.importScripts = (...urls) => {
    for (const url of urls) {
      const file = String(url).startsWith('file:') ? fileURLToPath(url) : String(url);
      const source = fs.readFileSync(file, 'utf8');
      const wrapped = vm.runInThisContext(
          `(function (require, __filename, __dirname) {\n${source}\n` +
          `;self.ModuleFactory = ModuleFactory;\n})`,
          {filename: file});
      wrapped(createRequire(file), file, path.dirname(file));
    }
  };
  // Read by the loader as the Emscripten module's settings: its print and
  // printErr go to our log instead of stdout.
  globalThis.Module = {print: logRuntime, printErr: logRuntime};
}

async function main(args) {
  if (args.length === 1 && (args[0] === '-h' || args[0] === '--help')) {
    process.stdout.write(`${USAGE}\n`);
    return;
  }
  if (args.length < 3 || (args.length - 1) % 2 !== 0) {
    fail(`expected a model and one or more input/output pairs\n${USAGE}`);
  }
  const [modelFile, ...pairArgs] = args;
  let modelBytes;
  try {
    modelBytes = new Uint8Array(fs.readFileSync(modelFile));
  } catch (e) {
    fail(`cannot read model ${modelFile}: ${e.message}`);
  }
  const pairs = [];
  for (let i = 0; i < pairArgs.length; i += 2) pairs.push([pairArgs[i], pairArgs[i + 1]]);

  provideWorkerGlobals();
  const litert = await import('@litertjs/core');
  const here = path.dirname(fileURLToPath(import.meta.url));
  const require = createRequire(import.meta.url);
  const coreDir = path.dirname(path.dirname(require.resolve('@litertjs/core')));
  const wasmJs = process.env.LITERT_WASM_JS ||
      path.join(coreDir, 'wasm', 'litert_wasm_compat_internal.js');
  if (!fs.existsSync(wasmJs)) fail(`LiteRT.js WebAssembly script not found: ${wasmJs} (run npm ci in ${here})`);

  // Without a GPU, LiteRT's default environment reports that it found no
  // WebGPU device (Node has no navigator.gpu); that goes to the log as well.
  const warn = console.warn;
  console.warn = (...parts) => logRuntime(parts.map(String).join(' '));
  const loadStart = performance.now();
  try {
    await litert.loadLiteRt(wasmJs);
  } finally {
    console.warn = warn;
  }
  let model;
  try {
    model = await litert.loadAndCompile(modelBytes, {accelerator: 'wasm'});
  } catch (e) {
    fail(`cannot load ${modelFile} as a TensorFlow Lite model on the CPU: ${e instanceof Error ? e.message : e}`, true);
  }
  const loadMs = performance.now() - loadStart;

  const inputs = model.getInputDetails();
  const outputs = model.getOutputDetails();
  if (inputs.length !== 1 || outputs.length !== 1) {
    fail(`${modelFile} has ${inputs.length} inputs and ${outputs.length} outputs; only 1 and 1 are handled`);
  }
  const [input] = inputs;
  const [output] = outputs;
  if (input.dtype !== 'float32' || output.dtype !== 'float32') {
    fail(`${modelFile}: input is ${input.dtype} and output ${output.dtype}; only float32 is handled`);
  }
  const inputCount = elementCount(input.shape);
  process.stderr.write(`model ${path.basename(modelFile)}: input ${input.name} ${shapeText(input.shape)} float32, ` +
                       `output ${output.name} ${shapeText(output.shape)} float32 ` +
                       `(LiteRT.js ${path.basename(wasmJs)}, loaded in ${loadMs.toFixed(0)} ms)\n`);

  // Every input is read and checked before the first run, so a bad one
  // fails the call without leaving some outputs written.
  const inputValues = pairs.map(([inFile]) => readFloat32LE(inFile, inputCount, input.shape));
  for (const [index, [inFile, outFile]] of pairs.entries()) {
    const values = inputValues[index];
    const tensor = new litert.Tensor(values, Array.from(input.shape));
    const start = performance.now();
    const results = await model.run(tensor);
    const result = results[0];
    const data = result.toTypedArray();
    const ms = performance.now() - start;
    const shape = result.type.layout.dimensions;
    if (!(data instanceof Float32Array) || data.length !== elementCount(output.shape)) {
      fail(`unexpected output from ${inFile}: ${data.constructor.name} of ${data.length} values, shape ${shapeText(shape)}`);
    }
    writeFloat32LE(outFile, data);
    tensor.delete();
    for (const r of results) r.delete();
    process.stderr.write(`${inFile} (${shapeText(input.shape)}) -> ${outFile} (${shapeText(shape)}): ${ms.toFixed(1)} ms\n`);
  }
  model.delete();
}

main(process.argv.slice(2)).catch((e) => {
  const text = e instanceof Error ? (verbose ? e.stack : e.message) : String(e);
  fail(text, true);
});
