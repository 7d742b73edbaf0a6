// The tests' launcher for a WebAssembly module under Node's WASI: the runner
// that ships beside the module, told which module to run.
//
//   node tests/wasi_node.mjs MODULE [ARGUMENT...]
import { pathToFileURL } from "node:url";
import { run } from "../web/age_calculator.mjs";

process.exitCode = await run(pathToFileURL(process.argv[2]), process.argv.slice(3));
