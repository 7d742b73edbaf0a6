// Prints the first screen of age_calculator's WebAssembly module: what it
// shows in terminal.js's terminal before the first line is typed. The page
// shows it at once, while the module compiles (make_page.py).
//
// Usage: node first_screen.mjs MODULE

import { readFileSync } from "node:fs";
import { argv, stdout } from "node:process";

const terminal = readFileSync(new URL("terminal.js", import.meta.url), "utf8");
const run = new Function(`${terminal}\nreturn run;`)();
const { screen, waiting } = await run(await WebAssembly.compile(readFileSync(argv[2])), []);
if (!waiting) throw new Error("the module did not wait for its first line");
stdout.write(screen);
