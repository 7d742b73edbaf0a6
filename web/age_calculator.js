"use strict";
// The dialogue of age_calculator's WebAssembly module, in a page, as at a
// terminal: each prompt, the answer typed on its line, Enter ending it, and
// Ctrl-D on an empty line ending the input; on a phone, whose keypad may
// lack both keys, the buttons Enter and No more answers do the same (No more
// answers takes what is typed as the last answer). The module runs in
// terminal.js's terminal, which comes before this script in the page's one
// script.
//
// The page's parts, found once it has been read: the folder's script runs
// from the page's head, so that the module loads and compiles meanwhile.
let output;
let answer;
let question;
// Set from Start again to the dialogue's first screen: the field keeps the
// name "Answer" meanwhile.
let keepsItsName = false;
let enter;
let endOfInput;
let startAgain;

// What each read of the terminal returns (terminal.js), in order.
const lines = [];

// A line of one mark over and over (the report's rules) is drawing, not
// words: it stays on screen, but a screen reader does not read it out.
const RULE = /^([^\w\s])\1{9,}$/;

// Shows the new screen: only what was added, so that a screen reader hears
// each new prompt and report line once. Each addition is an element of its
// own in the log: a browser reports it as inserted, where new text in the
// log's own text would be reported as the whole log replaced, and read out
// again from the first prompt.
function show(screen) {
  const added = screen.slice(output.textContent.length);
  const addition = document.createElement("span");
  addition.setAttribute("role", "group");
  let text = "";
  for (const line of added.match(/[^\n]*\n|[^\n]+$/g) || []) {
    if (RULE.test(line.trimEnd())) {
      const rule = document.createElement("span");
      rule.setAttribute("aria-hidden", "true");
      rule.textContent = line;
      addition.append(text, rule);
      text = "";
    } else {
      text += line;
    }
  }
  addition.append(text);
  if (added) output.append(addition);
  // The field is labelled by the question it answers; after an empty line
  // the question is still the last prompt.
  const lastLine = screen.slice(screen.lastIndexOf("\n") + 1).trim();
  if (lastLine && !keepsItsName) question.textContent = lastLine;
  keepsItsName = false;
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
  answer.hidden = enter.hidden = endOfInput.hidden = startAgain.hidden = true;
  output.removeAttribute("aria-busy");
  // An empty terminal says nothing; what it showed before a failure stays.
  if (!output.textContent) output.parentElement.hidden = true;
}

// The compiled module, once loaded (a LoadFailure where it cannot be).
let loaded;
// Set once the page has said why it cannot go on.
let stopped = false;
// The field stays open while the module runs, as a terminal takes keys
// while a program works: each line ended queues a run, the runs follow one
// another, and a run that finds no new line does nothing.
let runs = Promise.resolve();
let queued = 0;
let linesRun = -1;
// Set once a run has gone as far as the first read.
let ran = false;

async function converse() {
  if (stopped || lines.length === linesRun) return;
  linesRun = lines.length;
  let result;
  try {
    result = await run(await loaded, lines);
  } catch (error) {
    // A module that could not be loaded, main() tells of.
    if (!(error instanceof LoadFailure)) {
      // Only what the program showed before it failed stays: not the
      // first screen, if it never got that far here.
      if (!ran) output.replaceChildren();
      fail(error instanceof WebAssembly.RuntimeError ? "failed" : "not-loaded", String(error));
    }
    return;
  }
  ran = true;
  show(result.screen);
  answer.hidden = enter.hidden = endOfInput.hidden = !result.waiting;
  // Start again hides itself once it has given the field the focus.
  if (!result.waiting) startAgain.hidden = false;
  // As a terminal does: the newest line, and what to do next, in view.
  const next = result.waiting ? answer : startAgain;
  if (document.activeElement !== next) next.focus({ preventScroll: true });
  next.scrollIntoView({ block: "nearest" });
}

function queueRun() {
  queued++;
  output.setAttribute("aria-busy", "true");
  runs = runs.then(converse).finally(() => {
    if (--queued === 0) output.removeAttribute("aria-busy");
  });
}

// A run for what the reader did. The log speaks from the first one on: the
// page comes with it silent, the field's name saying the first prompt, since
// Chromium reads out a live log's first screen as the page loads, the prompt
// a second time.
function runAgain() {
  output.setAttribute("aria-live", "polite");
  queueRun();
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
  loaded = canRun ? load() : null;
  // Its failure is told once the page is there to tell it.
  loaded?.catch(() => {});
  if (document.readyState === "loading") {
    await new Promise((resolve) => document.addEventListener("DOMContentLoaded", resolve));
  }
  output = document.getElementById("output");
  answer = document.getElementById("answer");
  question = document.getElementById("question");
  enter = document.getElementById("enter");
  endOfInput = document.getElementById("end-of-input");
  startAgain = document.getElementById("start-again");
  // Shown, or hidden for good, in this same update: the room it kept goes.
  answer.removeAttribute("data-room-kept");
  if (!canRun) {
    output.replaceChildren();
    fail("no-webassembly");
    return;
  }
  // The page shows the first screen, which the build took from the module's
  // own run on no input, from the start; the field opens with it, and what is
  // typed while the module compiles waits for it.
  show(output.textContent);
  answer.hidden = enter.hidden = endOfInput.hidden = false;
  answer.focus({ preventScroll: true });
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
  // The Enter button submits the form; the form goes nowhere.
  const dialogueForm = document.getElementById("dialogue");
  dialogueForm.addEventListener("submit", (event) => {
    event.preventDefault();
    typed(answer.value + "\n");
  });
  // As Ctrl-D twice at a terminal: what is typed, then the end of the input.
  endOfInput.addEventListener("click", () => {
    if (answer.value && !answer.hidden) lines.push(answer.value);
    typed("");
  });
  for (const button of [enter, endOfInput]) {
    // The focus, and a phone's keypad with it, stays in the field.
    button.addEventListener("mousedown", (event) => event.preventDefault());
  }
  // A phone's browser takes a touch near a button for a tap on it (touch
  // adjustment: in Chromium up to 20 px away, across the gaps between the
  // controls), and its pointer events' target with it, though not their
  // point. Here a touch whose point missed every button presses none: a
  // near miss would answer, or end the input, and there is no undo. A click
  // from the keyboard (its detail 0) follows no touch.
  let touchedBeside = false;
  document.addEventListener("pointerdown", (event) => {
    const touched = document.elementFromPoint(event.clientX, event.clientY);
    touchedBeside = event.pointerType === "touch" && !touched?.closest("button");
  }, true);
  dialogueForm.addEventListener("click", (event) => {
    if (touchedBeside && event.detail > 0 && event.target.closest("button")) {
      event.preventDefault();
      event.stopPropagation();
    }
  }, true);
  startAgain.addEventListener("click", () => {
    lines.length = 0;
    linesRun = -1;
    output.replaceChildren();
    // The field takes the focus as "Answer", and keeps that name until the
    // first answer: a screen reader says the first prompt once, as the
    // log's, and not again as the field's name.
    question.textContent = "Answer";
    keepsItsName = true;
    answer.hidden = false;
    answer.focus({ preventScroll: true });
    // Hidden a frame later, once the browser has told a screen reader of
    // the focus: a focused button removed in the same update leaves Orca
    // reading the page in Chromium, its keys moving about the page rather
    // than typing in the field.
    requestAnimationFrame(() => requestAnimationFrame(() => {
      startAgain.hidden = true;
    }));
    runAgain();
  });
  queueRun();
  try {
    await loaded;
  } catch (error) {
    if (!(error instanceof LoadFailure)) throw error;
    // The program never ran here: its first screen goes with the field.
    output.replaceChildren();
    if (error.detail === null) fail("not-from-file");
    else fail("not-loaded", error.detail);
    return;
  }
  // The folder's page, which has a manifest, keeps its files for use offline
  // once it has shown the dialogue.
  if (document.querySelector('link[rel="manifest"]') && "serviceWorker" in navigator) {
    navigator.serviceWorker.register("service-worker.js").catch(() => {});
  }
}

main();
