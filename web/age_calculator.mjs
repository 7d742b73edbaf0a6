// Runs the WebAssembly module of the same name beside this file under
// Node's WASI, with the terminal's own standard streams and exit status:
//
//   node age_calculator-VERSION-wasm32-wasi.mjs
//
// Node 18 (Debian 12's) and later, started by any path, a symbolic link's
// included. It leaves process.stdin alone: Node would switch a terminal's
// input to non-blocking, and every read would then find nothing.
import { readFile } from "node:fs/promises";
import { realpathSync } from "node:fs";
import { fileURLToPath } from "node:url";

// Node warns that WASI is experimental; standard error is the program's.
process.removeAllListeners("warning");

// Runs the module at moduleUrl with these arguments; returns its status.
// The import object is named as Node 18 has it (getImportObject came later).
export async function run(moduleUrl, args) {
  const { WASI } = await import("node:wasi");
  const module = await WebAssembly.compile(await readFile(moduleUrl));
  const wasi = new WASI({
    version: "preview1", args: ["age_calculator", ...args], env: {}, returnOnExit: true,
  });
  const instance = await WebAssembly.instantiate(module, {
    wasi_snapshot_preview1: wasi.wasiImport,
  });
  return wasi.start(instance);
}

// Started as a program (through a link too, whose path Node keeps in argv),
// not imported: a failure to start is said, with a status that says so.
const self = fileURLToPath(import.meta.url);
const started = (() => {
  try {
    return realpathSync(process.argv[1] ?? "") === self;
  } catch {
    return false;
  }
})();
if (started) {
  const moduleUrl = new URL(import.meta.url.replace(/\.mjs$/, ".wasm"));
  try {
    process.exitCode = await run(moduleUrl, process.argv.slice(2));
  } catch (problem) {
    process.stderr.write(`age_calculator: cannot run ${fileURLToPath(moduleUrl)} ` +
                         `under Node ${process.version}: ${problem.message}\n`);
    process.exitCode = 127;
  }
}
