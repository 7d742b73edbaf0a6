"""The browsers the page is tried and measured in: Debian's Chromium through
chromedriver and WebKitGTK through WebKitWebDriver, over WebDriver; Firefox
ESR over WebDriver BiDi (python3-websocket), which it speaks itself. Each
engine is a context manager that yields a session with open(url), state(),
keys and close, on a scratch profile; served() puts a folder on 127.0.0.1.

Run as a program, it prints the Debian packages the engines need.
"""

import base64
import contextlib
import functools
import http.server
import json
import os
import pathlib
import shutil
import socket
import subprocess
import threading
import time
import urllib.request

from . import needs

ENTER, CONTROL = "\ue007", "\ue009"
END_OF_INPUT = "\x04"  # Ctrl-D in a conversation's keys

# What the page shows: its text, and whether it waits for an answer or has
# finished (the answer field gone).
STATE = """
const answer = document.getElementById("answer");
return {text: document.getElementById("output").textContent,
        waiting: !!answer && answer.isConnected && !answer.hidden && !answer.disabled,
        focused: !!answer && document.activeElement === answer,
        finished: !answer || !answer.isConnected,
        width: window.innerWidth,
        fits: document.documentElement.scrollWidth <= document.documentElement.clientWidth};
"""


def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def wait_until(condition, what, limit=30):
    deadline = time.monotonic() + limit
    while True:
        found = condition()
        if found:
            return found
        if time.monotonic() > deadline:
            raise TimeoutError(f"gave up waiting for {what}")
        time.sleep(0.05)


@contextlib.contextmanager
def started(command, port, **options):
    """A driver or browser process listening on port, stopped at the end."""
    process = subprocess.Popen(command, stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL, **options)
    try:
        def listening():
            with contextlib.suppress(OSError), socket.create_connection(
                    ("127.0.0.1", port), timeout=1):
                return True
            return False
        wait_until(listening, f"{command[0]} to listen on port {port}")
        yield process
    finally:
        process.terminate()
        try:
            process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()


class WebDriver:
    """A session of the W3C WebDriver protocol, over HTTP."""

    def __init__(self, port, capabilities):
        self.base = f"http://127.0.0.1:{port}"
        self.session = self.call("POST", "/session", {
            "capabilities": {"alwaysMatch": capabilities}})["sessionId"]
        self.base += f"/session/{self.session}"

    def call(self, method, path, body=None):
        request = urllib.request.Request(
            self.base + path, method=method,
            data=None if body is None else json.dumps(body).encode(),
            headers={"Content-Type": "application/json"})
        with urllib.request.urlopen(request, timeout=60) as response:
            return json.load(response)["value"]

    def open(self, url):
        self.call("POST", "/url", {"url": url})

    def state(self):
        return self.call("POST", "/execute/sync", {"script": STATE, "args": []})

    in_frame = False

    def type(self, keys):
        if self.in_frame:
            field = self.call("POST", "/element", {"using": "css selector",
                                                   "value": "#answer"})
            self.call("POST", f"/element/{next(iter(field.values()))}/click", {})
        self.call("POST", "/actions", {"actions": [{
            "type": "key", "id": "keyboard", "actions": key_actions(keys)}]})

    def screenshot(self):
        return base64.b64decode(self.call("GET", "/screenshot"))

    def open_narrow(self, url, width, scratch):
        """The page as wide as a phone's screen, in CSS pixels: in a window
        that wide, or, where the browser's window cannot be (WebKitGTK's
        MiniBrowser), in a frame that wide."""
        self.call("POST", "/window/rect", {"width": width, "height": 740})
        self.open(url)
        if self.state()["width"] > width:
            frame = pathlib.Path(scratch, "phone.html")
            frame.write_text(f'<!DOCTYPE html><iframe src="{url}" style="width: {width}px; '
                             'height: 700px; border: 0"></iframe>', "utf-8")
            self.open(frame.as_uri())
            self.call("POST", "/frame", {"id": 0})
            # A frame's field has the focus only once the frame has it.
            self.in_frame = True

    def close(self):
        self.call("DELETE", "")


class BiDi:
    """A session of WebDriver BiDi, over the browser's own WebSocket."""

    def __init__(self, port):
        websocket = needs.required("websocket")  # only Firefox needs it
        self.socket = websocket.create_connection(
            f"ws://127.0.0.1:{port}/session", timeout=60,
            suppress_origin=True)  # Firefox refuses a connection from a web origin
        self.last = 0
        self.call("session.new", {"capabilities": {}})
        self.context = self.call("browsingContext.getTree", {})["contexts"][0]["context"]

    def call(self, method, params):
        self.last += 1
        self.socket.send(json.dumps({"id": self.last, "method": method,
                                     "params": params}))
        while True:
            message = json.loads(self.socket.recv())
            if message.get("id") == self.last:
                if message.get("type") == "error":
                    raise RuntimeError(f"{method}: {message}")
                return message["result"]

    def open(self, url):
        self.call("browsingContext.navigate",
                  {"context": self.context, "url": url, "wait": "complete"})

    def state(self):
        result = self.call("script.evaluate", {
            "expression": f"(() => {{{STATE}}})()", "awaitPromise": False,
            "target": {"context": self.context}})["result"]
        return {key: value["value"] for key, value in result["value"]}

    def type(self, keys):
        self.call("input.performActions", {"context": self.context, "actions": [{
            "type": "key", "id": "keyboard", "actions": key_actions(keys)}]})

    def screenshot(self):
        return base64.b64decode(self.call(
            "browsingContext.captureScreenshot", {"context": self.context})["data"])

    def open_narrow(self, url, width, scratch):
        del scratch
        self.call("browsingContext.setViewport", {
            "context": self.context, "viewport": {"width": width, "height": 740}})
        self.open(url)

    def close(self):
        with contextlib.suppress(Exception):
            self.call("session.end", {})
        self.socket.close()


def key_actions(keys):
    """A key source's actions typing keys; END_OF_INPUT is Ctrl-D."""
    actions = []
    for key in keys:
        if key == END_OF_INPUT:
            actions += [{"type": "keyDown", "value": CONTROL},
                        {"type": "keyDown", "value": "d"},
                        {"type": "keyUp", "value": "d"},
                        {"type": "keyUp", "value": CONTROL}]
        else:
            actions += [{"type": "keyDown", "value": key},
                        {"type": "keyUp", "value": key}]
    return actions


@contextlib.contextmanager
def chromium(scratch):
    port = free_port()
    with started(["chromedriver", f"--port={port}"], port):
        session = WebDriver(port, {"goog:chromeOptions": {
            "binary": shutil.which("chromium"),
            # A closed network: no background connections, no sandbox as root.
            "args": ["--headless", "--no-sandbox", "--disable-gpu",
                     "--disable-background-networking", "--disable-component-update",
                     "--disable-sync", "--no-first-run", "--window-size=800,900",
                     f"--user-data-dir={scratch}/chromium"]}})
        try:
            yield session
        finally:
            session.close()


@contextlib.contextmanager
def webkit(scratch):
    del scratch
    port = free_port()
    with started(["WebKitWebDriver", f"--port={port}"], port):
        session = WebDriver(port, {"webkitgtk:browserOptions": {
            "args": ["--automation"]}})
        try:
            yield session
        finally:
            session.close()


@contextlib.contextmanager
def firefox(scratch):
    port = free_port()
    profile = pathlib.Path(scratch, "firefox")
    profile.mkdir()
    # No updates, studies or other connections out of a closed network.
    (profile / "user.js").write_text("".join(
        f'user_pref("{name}", {value});\n' for name, value in (
            ("app.update.enabled", "false"), ("browser.shell.checkDefaultBrowser", "false"),
            ("datareporting.policy.dataSubmissionEnabled", "false"),
            ("network.captive-portal-service.enabled", "false"),
            ("browser.startup.homepage_override.mstone", '"ignore"'))))
    with started(["firefox-esr", "--headless", "--no-remote", "--profile", str(profile),
                  f"--remote-debugging-port={port}", "about:blank"], port,
                 env={**os.environ, "MOZ_CRASHREPORTER_DISABLE": "1"}):
        session = BiDi(port)
        try:
            yield session
        finally:
            session.close()


# Each engine: how it starts, and the programs it needs with the Debian
# package of each. WebKitGTK's also needs a display, which xvfb-run (with
# xauth) gives it.
ENGINES = {"chromium": (chromium, {"chromium": "chromium", "chromedriver": "chromium-driver"}),
           "firefox": (firefox, {"firefox-esr": "firefox-esr"}),
           "webkit": (webkit, {"WebKitWebDriver": "webkit2gtk-driver"})}
DISPLAY_PACKAGES = ("xvfb", "xauth")


@contextlib.contextmanager
def served(folder):
    """The folder over http on 127.0.0.1, for as long as the block runs."""
    class Quiet(http.server.SimpleHTTPRequestHandler):
        def log_message(self, *arguments):
            del arguments

    server = http.server.ThreadingHTTPServer(
        ("127.0.0.1", 0), functools.partial(Quiet, directory=str(folder)))
    thread = threading.Thread(target=server.serve_forever)
    thread.start()
    try:
        yield f"http://127.0.0.1:{server.server_address[1]}"
    finally:
        server.shutdown()
        thread.join()
        server.server_close()


if __name__ == "__main__":
    # The Debian packages that every engine needs, one per line.
    print("\n".join([package for _, needs in ENGINES.values()
                     for package in needs.values()] + list(DISPLAY_PACKAGES)))
