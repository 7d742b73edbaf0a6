"use strict";
// The dialogue of age_calculator's WebAssembly module, in a page, as at a
// terminal: each prompt, the answer typed on its line, Enter ending it, and
// Ctrl-D ending the input.
//
// A read must wait for a line the user has not typed yet, and a page cannot
// block. Since the program's output depends on its input alone, the page
// runs the module afresh on everything typed so far each time a line ends:
// when the module reads past it, the run is stopped there, and what it wrote
// is the screen. That needs nothing any browser lacks (no second, rewritten
// module, no suspending of WebAssembly, no cross-origin isolation), so it
// works from any static host and from a file.

// The page's parts, found once it has been read: the script runs from the
// page's head, so that the module loads and compiles meanwhile.
let output;
let answer;
let endOfInput;
let startAgain;

// What each read of the terminal returns, in order: a line with its line
// end, what was typed before Ctrl-D, or "" for the end of the input.
const lines = [];

class WaitsForInput {}
class Exited {
  constructor(status) {
    this.status = status;
  }
}

const SUCCESS = 0;
const BAD_DESCRIPTOR = 8;
const NOT_SEEKABLE = 70;
const CHARACTER_DEVICE = 2;
// A terminal's rights: all but seeking and telling where it stands, which
// is how the C library tells a terminal from a file.
const TERMINAL_RIGHTS = ~((1n << 2n) | (1n << 5n)) & 0xffffffffffffffffn;

// Runs the module on the lines typed so far; returns what a terminal shows
// (what it wrote, each line echoed where the module read it) and whether it
// now waits for more.
async function run(module) {
  const encoder = new TextEncoder();
  const decoder = new TextDecoder();
  let screen = "";
  let nextLine = 0;
  let unread = new Uint8Array(0);
  let memory;
  const view = () => new DataView(memory.buffer);
  // Each (address, length) of an iovec array.
  function* buffers(iovs, count) {
    for (let index = 0; index < count; index++) {
      yield [view().getUint32(iovs + 8 * index, true), view().getUint32(iovs + 8 * index + 4, true)];
    }
  }
  const wasi = {
    environ_sizes_get(count, size) {
      view().setUint32(count, 0, true);
      view().setUint32(size, 0, true);
      return SUCCESS;
    },
    environ_get: () => SUCCESS,
    fd_close: () => SUCCESS,
    fd_seek: () => NOT_SEEKABLE,
    fd_fdstat_get(fd, stat) {
      if (fd > 2) return BAD_DESCRIPTOR;
      view().setUint8(stat, CHARACTER_DEVICE);
      view().setUint16(stat + 2, 0, true);
      view().setBigUint64(stat + 8, TERMINAL_RIGHTS, true);
      view().setBigUint64(stat + 16, 0n, true);
      return SUCCESS;
    },
    fd_write(fd, iovs, count, written) {
      if (fd !== 1 && fd !== 2) return BAD_DESCRIPTOR;
      let total = 0;
      for (const [address, length] of buffers(iovs, count)) {
        screen += decoder.decode(new Uint8Array(memory.buffer, address, length), { stream: true });
        total += length;
      }
      view().setUint32(written, total, true);
      return SUCCESS;
    },
    fd_read(fd, iovs, count, read) {
      if (fd !== 0) return BAD_DESCRIPTOR;
      if (unread.length === 0) {
        if (nextLine === lines.length) throw new WaitsForInput();
        // The terminal showed the line as it was typed, while this read waited.
        screen += lines[nextLine];
        unread = encoder.encode(lines[nextLine++]);
      }
      let total = 0;
      for (const [address, length] of buffers(iovs, count)) {
        const part = unread.subarray(0, length);
        new Uint8Array(memory.buffer, address, part.length).set(part);
        unread = unread.subarray(part.length);
        total += part.length;
      }
      view().setUint32(read, total, true);
      return SUCCESS;
    },
    proc_exit(status) {
      throw new Exited(status);
    },
  };
  const instance = await WebAssembly.instantiate(module, { wasi_snapshot_preview1: wasi });
  memory = instance.exports.memory;
  try {
    instance.exports._start();
  } catch (stop) {
    if (stop instanceof WaitsForInput) return { screen, waiting: true };
    if (!(stop instanceof Exited)) throw stop;
  }
  return { screen, waiting: false };
}

// A line of one mark over and over (the report's rules) is drawing, not
// words: it stays on screen, but a screen reader does not read it out.
const RULE = /^([^\w\s])\1{9,}$/;

// Shows the new screen: only what was added, so that a screen reader hears
// each new prompt and report line once.
function show(screen) {
  const added = screen.slice(output.textContent.length);
  let text = "";
  for (const line of added.match(/[^\n]*\n|[^\n]+$/g) || []) {
    if (RULE.test(line.trimEnd())) {
      const rule = document.createElement("span");
      rule.setAttribute("aria-hidden", "true");
      rule.textContent = line;
      output.append(text, rule);
      text = "";
    } else {
      text += line;
    }
  }
  output.append(text);
  // The field is named by the question it answers; after an empty line the
  // question is still the last prompt.
  const lastLine = screen.slice(screen.lastIndexOf("\n") + 1).trim();
  if (lastLine) answer.setAttribute("aria-label", lastLine);
}

class LoadFailure {
  constructor(detail) {
    this.detail = detail;
  }
}

// Says, instead of the dialogue, why the page cannot go on.
function fail(problem, detail) {
  const shown = document.getElementById(problem);
  const detailPart = shown.querySelector(".detail");
  if (detailPart) detailPart.textContent = detail;
  shown.hidden = false;
  stopped = true;
  answer.hidden = endOfInput.hidden = startAgain.hidden = true;
  output.removeAttribute("aria-busy");
  // An empty terminal says nothing; what it showed before a failure stays.
  if (!output.textContent) output.parentElement.hidden = true;
}

let module;
// Set once the page has said why it cannot go on.
let stopped = false;
// The field stays open while the module runs, as a terminal takes keys
// while a program works: each line ended queues a run, the runs follow one
// another, and a run that finds no new line does nothing.
let runs = Promise.resolve();
let queued = 0;
let linesRun = -1;

async function converse() {
  if (stopped || lines.length === linesRun) return;
  linesRun = lines.length;
  let result;
  try {
    result = await run(module);
  } catch (error) {
    fail(error instanceof WebAssembly.RuntimeError ? "failed" : "not-loaded", String(error));
    return;
  }
  show(result.screen);
  answer.hidden = endOfInput.hidden = !result.waiting;
  startAgain.hidden = result.waiting;
  // As a terminal does: the newest line, and what to do next, in view.
  const next = result.waiting ? answer : startAgain;
  if (document.activeElement !== next) next.focus({ preventScroll: true });
  next.scrollIntoView({ block: "nearest" });
}

function runAgain() {
  queued++;
  output.setAttribute("aria-busy", "true");
  runs = runs.then(converse).finally(() => {
    if (--queued === 0) output.removeAttribute("aria-busy");
  });
}

function typed(line) {
  if (answer.hidden) return;
  lines.push(line);
  answer.value = "";
  answer.size = 4;
  runAgain();
}

// The module, gzipped: the page as one file holds it in base64, the folder
// fetches it. A server that sends it unpacked (as one that marks .gz files
// as gzip-encoded does) is understood too.
async function packedModule() {
  const inlined = document.getElementById("module");
  if (inlined) {
    const text = atob(inlined.textContent.trim());
    const bytes = new Uint8Array(text.length);
    for (let index = 0; index < text.length; index++) bytes[index] = text.charCodeAt(index);
    return bytes;
  }
  let response;
  try {
    response = await fetch("age_calculator.wasm.gz");
  } catch (error) {
    if (location.protocol === "file:") throw new LoadFailure(null);
    throw new LoadFailure(String(error));
  }
  if (!response.ok) {
    throw new LoadFailure(`the server answered ${response.status} ${response.statusText}`.trim());
  }
  return new Uint8Array(await response.arrayBuffer());
}

async function load() {
  const packed = await packedModule();
  const gzipped = packed[0] === 0x1f && packed[1] === 0x8b;
  try {
    // Compiled as it unpacks; a stream of the bytes at hand, since one read
    // from a Blob is slower in Chromium than the whole compilation.
    const body = gzipped
      ? new ReadableStream({
          start(controller) {
            controller.enqueue(packed);
            controller.close();
          },
        }).pipeThrough(new DecompressionStream("gzip"))
      : packed;
    return await WebAssembly.compileStreaming(
      new Response(body, { headers: { "Content-Type": "application/wasm" } }));
  } catch (error) {
    throw new LoadFailure(String(error));
  }
}

async function main() {
  const canRun = typeof WebAssembly === "object" && typeof DecompressionStream === "function";
  const loading = canRun ? load() : null;
  // Its failure is told once the page is there to tell it.
  loading?.catch(() => {});
  if (document.readyState === "loading") {
    await new Promise((resolve) => document.addEventListener("DOMContentLoaded", resolve));
  }
  output = document.getElementById("output");
  answer = document.getElementById("answer");
  endOfInput = document.getElementById("end-of-input");
  startAgain = document.getElementById("start-again");
  if (!canRun) {
    fail("no-webassembly");
    return;
  }
  try {
    module = await loading;
  } catch (error) {
    if (!(error instanceof LoadFailure)) throw error;
    if (error.detail === null) fail("not-from-file");
    else fail("not-loaded", error.detail);
    return;
  }
  answer.addEventListener("input", () => {
    answer.size = Math.max(4, answer.value.length + 1);
  });
  answer.addEventListener("keydown", (event) => {
    if (event.isComposing) return;
    if (event.key === "Enter") {
      event.preventDefault();
      typed(answer.value + "\n");
    } else if (event.ctrlKey && (event.key === "d" || event.key === "D")) {
      // As at a terminal: what is typed goes without a line end; on an
      // empty line, the input ends.
      event.preventDefault();
      typed(answer.value);
    }
  });
  endOfInput.addEventListener("click", () => typed(answer.value));
  startAgain.addEventListener("click", () => {
    lines.length = 0;
    linesRun = -1;
    output.replaceChildren();
    answer.setAttribute("aria-label", "Answer");
    runAgain();
  });
  runAgain();
}

main();
