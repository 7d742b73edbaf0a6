// Runs the WebAssembly module of the same name beside this file under
// Node's WASI, with the terminal's own standard streams and exit status:
//
//   node age_calculator-VERSION-wasm32-wasi.mjs
//
// It leaves process.stdin alone: Node would switch a terminal's input to
// non-blocking, and every read would then find nothing.
import { readFile } from "node:fs/promises";
import { fileURLToPath } from "node:url";

// Node warns that WASI is experimental; standard error is the program's.
process.removeAllListeners("warning");
const { WASI } = await import("node:wasi");

// Runs the module at moduleUrl with these arguments; returns its status.
export async function run(moduleUrl, args) {
  const module = await WebAssembly.compile(await readFile(moduleUrl));
  const wasi = new WASI({ version: "preview1", args: ["age_calculator", ...args], env: {} });
  return wasi.start(await WebAssembly.instantiate(module, wasi.getImportObject()));
}

if (process.argv[1] === fileURLToPath(import.meta.url)) {
  process.exitCode = await run(new URL(import.meta.url.replace(/\.mjs$/, ".wasm")),
                               process.argv.slice(2));
}
