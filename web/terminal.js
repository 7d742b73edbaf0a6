"use strict";
// The terminal that age_calculator's WebAssembly module runs in, in a page
// (age_calculator.js) and at build time (first_screen.mjs): its WASI calls
// answered as a terminal would, the lines typed so far its input.
//
// A read must wait for a line the user has not typed yet, and a page cannot
// block. Since the program's output depends on its input alone, the page
// runs the module afresh on everything typed so far each time a line ends:
// when the module reads past it, the run is stopped there, and what it wrote
// is the screen. That needs nothing any browser lacks (no second, rewritten
// module, no suspending of WebAssembly, no cross-origin isolation), so it
// works from any static host and from a file.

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

// Runs the module on the lines typed so far, each read of the terminal
// returning the next in order (a line with its line end, what was typed
// before Ctrl-D, or "" for the end of the input); returns what a terminal
// shows (what it wrote, each line echoed where the module read it) and
// whether it now waits for more.
async function run(module, lines) {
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
