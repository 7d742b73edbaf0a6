"""The browsers the page is tried and measured in: Debian's Chromium through
chromedriver and WebKitGTK through WebKitWebDriver, driven by python3-selenium;
Firefox ESR over WebDriver BiDi (python3-websocket), which it speaks itself
(Debian has no geckodriver). Each
engine is a context manager that yields a session with open(url), state(),
keys and close, on a scratch profile; served() puts a folder on 127.0.0.1.

Run as a program, it prints the engines, one per line (for CTest).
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
import tempfile
import threading
import time

from age_calculator_tools import needs
from age_calculator_tools.dependencies import TABLE

try:  # Chromium's and WebKitGTK's client; Firefox, over BiDi, needs none
    from selenium import webdriver
    from selenium.common.exceptions import WebDriverException
    from selenium.webdriver.chrome.service import Service as ChromeService
    from selenium.webdriver.common.actions import interaction
    from selenium.webdriver.common.actions.action_builder import ActionBuilder
    from selenium.webdriver.common.actions.pointer_input import PointerInput
    from selenium.webdriver.common.by import By
    from selenium.webdriver.webkitgtk.service import Service as WebKitService
except ModuleNotFoundError:
    webdriver = None

ENTER, CONTROL = "\ue007", "\ue009"
END_OF_INPUT = "\x04"  # Ctrl-D in a conversation's keys

# What the page shows: its text; whether it waits for an answer (the field
# shown, Start again gone, no run in progress), has finished (Start again
# shown) or says why it cannot go on (PROBLEM); where the focus is; whether
# its newest line and what comes next (the field, or Start again) are
# inside the window; whether each rule of the report takes one line; and
# the keypad the field asks a phone for.
STATE = """
const output = document.getElementById("output");
const answer = document.getElementById("answer");
const again = document.getElementById("start-again");
const problem = [...document.querySelectorAll(".problem")].find(
  (shown) => shown.getClientRects().length);
const inWindow = (rect) => rect.top >= 0 && rect.bottom <= window.innerHeight;
let last = null;
const texts = document.createTreeWalker(output, NodeFilter.SHOW_TEXT);
while (texts.nextNode()) if (texts.currentNode.data.trim()) last = texts.currentNode;
let lastLineInWindow = true;
if (last) {
  const end = last.data.trimEnd().length;
  const range = document.createRange();
  range.setStart(last, end - 1);
  range.setEnd(last, end);
  lastLineInWindow = inWindow(range.getBoundingClientRect());
}
const next = again.hidden ? answer : again;
const lineHeight = parseFloat(getComputedStyle(output.parentElement).lineHeight);
const rulesOnOneLine = [...output.querySelectorAll("[aria-hidden]")].every(
  (rule) => rule.getBoundingClientRect().height < 1.5 * lineHeight);
return {text: output.textContent,
        waiting: !answer.hidden && again.hidden && !output.hasAttribute("aria-busy"),
        finished: !again.hidden,
        problem: problem ? problem.id : null,
        problemText: problem ? problem.textContent : null,
        terminalShown: output.parentElement.getClientRects().length > 0,
        focused: document.activeElement === next,
        inWindow: lastLineInWindow && (next.hidden || inWindow(next.getBoundingClientRect())),
        width: window.innerWidth,
        height: window.innerHeight,
        fits: document.documentElement.scrollWidth <= document.documentElement.clientWidth,
        rulesOnOneLine,
        keypad: answer.inputMode};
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
        stop(process)


def stop(process):
    """Ends a process started here, killing it if it does not end in time."""
    process.terminate()
    try:
        process.wait(timeout=10)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()


class Selenium:
    """A WebDriver session through python3-selenium's client, on a driver
    process that it starts and stops (Debian's chromedriver or
    WebKitWebDriver). Chromium's own commands go through DevTools."""

    in_frame = False

    def __init__(self, driver, service=None):
        self.driver = driver
        self.service = service  # one started here, where selenium does not

    def open(self, url):
        self.in_frame = False
        try:
            self.driver.get(url)
        except WebDriverException as error:  # as a page that fails to load
            raise RuntimeError(error.msg) from error

    def evaluate(self, body):
        """What a function of that body returns in the page, as JSON."""
        return self.driver.execute_script(body)

    def state(self):
        return self.evaluate(STATE)

    def evaluate_async(self, body):
        """What an async function of that body resolves to in the page."""
        return self.driver.execute_async_script(
            "const done = arguments[arguments.length - 1];"
            f"(async () => {{{body}}})().then(done, (error) => done({{error: String(error)}}));")

    def devtools(self, command, params):
        """A command of Chromium's DevTools, and what it returns."""
        return self.driver.execute_cdp_cmd(command, params)

    def tap(self, x, y):
        """A press and release at that point of the window."""
        actions = ActionBuilder(self.driver, mouse=PointerInput(interaction.POINTER_MOUSE, "finger"))
        actions.pointer_action.move_to_location(round(x), round(y)).pointer_down().pointer_up()
        actions.perform()
        actions.clear_actions()

    def touch(self, x, y, radius):
        """A finger's touch of that radius at that point of the window, as a
        touch screen reports it: through Chromium's own touch handling, its
        touch adjustment included (DevTools)."""
        point = {"x": x, "y": y, "radiusX": radius, "radiusY": radius}
        for kind, points in (("touchStart", [point]), ("touchEnd", [])):
            self.devtools("Input.dispatchTouchEvent", {"type": kind, "touchPoints": points})

    def preload(self, script):
        """Runs script in every page opened from now on, before the page's
        own (Chromium's DevTools; not in WebKitGTK)."""
        self.devtools("Page.addScriptToEvaluateOnNewDocument", {"source": script})

    def type(self, keys):
        if self.in_frame:
            self.click("#answer")
        actions = ActionBuilder(self.driver)
        for key in keys:
            if key == END_OF_INPUT:
                actions.key_action.key_down(CONTROL).key_down("d").key_up("d").key_up(CONTROL)
            else:
                actions.key_action.key_down(key).key_up(key)
        actions.perform()

    def press_focused(self):
        self.type(ENTER)

    def click(self, selector):
        """A click, or a tap where touch is emulated, on the element."""
        self.driver.find_element(By.CSS_SELECTOR, selector).click()

    def emulate_phone(self, width, height):
        """Chromium's mobile emulation: a phone's screen of width x height
        CSS pixels, at three device pixels each, with touch."""
        self.devtools("Emulation.setDeviceMetricsOverride", {
            "width": width, "height": height, "deviceScaleFactor": 3, "mobile": True})
        self.devtools("Emulation.setTouchEmulationEnabled", {"enabled": True, "maxTouchPoints": 5})

    def screenshot(self):
        return self.driver.get_screenshot_as_png()

    def open_sized(self, url, width, height, scratch):
        """The page in a window of width x height CSS pixels, or, where the
        browser's window cannot be that small (WebKitGTK's MiniBrowser), in
        a frame of that size."""
        self.driver.set_window_size(width, height)
        self.open(url)
        state = self.state()
        if state["width"] <= width and state["height"] < height:
            # The window's own bars take part of its height.
            self.driver.set_window_size(width, 2 * height - state["height"])
            state = self.state()
        if state["width"] > width:
            frame = pathlib.Path(scratch, "sized.html")
            frame.write_text(f'<!DOCTYPE html><body style="margin: 0"><iframe src="{url}" '
                             f'style="width: {width}px; height: {height}px; border: 0">'
                             '</iframe>', "utf-8")
            self.open(frame.as_uri())
            self.driver.switch_to.frame(0)
            # A frame's field has the focus only once the frame has it.
            self.in_frame = True

    def close(self):
        try:
            self.driver.quit()
        finally:
            if self.service:
                self.service.stop()


class BiDi:
    """A session of WebDriver BiDi, over the browser's own WebSocket."""

    in_frame = False

    def __init__(self, port, headless):
        websocket = needs.required("websocket")  # only Firefox needs it
        self.socket = websocket.create_connection(
            f"ws://127.0.0.1:{port}/session", timeout=60,
            suppress_origin=True)  # Firefox refuses a connection from a web origin
        self.last = 0
        self.call("session.new", {"capabilities": {}})
        if headless:
            # A window of its own, which has the focus as a person's window
            # has: headless, the one Firefox opens as it starts never has
            # it, and shows no focus.
            self.context = self.call("browsingContext.create", {"type": "window"})["context"]
        else:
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

    def evaluate(self, body):
        """What a function of that body returns in the page, as JSON."""
        return json.loads(self.call("script.evaluate", {
            "expression": f"JSON.stringify((() => {{{body}}})())", "awaitPromise": False,
            "target": {"context": self.context}})["result"]["value"])

    def state(self):
        return self.evaluate(STATE)

    def evaluate_async(self, body):
        """What an async function of that body resolves to in the page."""
        return json.loads(self.call("script.evaluate", {
            "expression": f"(async () => {{{body}}})().then(JSON.stringify)", "awaitPromise": True,
            "target": {"context": self.context}})["result"]["value"])

    def tap(self, x, y):
        """A press and release at that point of the window."""
        self.click_box({"x": x, "y": y, "width": 0, "height": 0})

    def preload(self, script):
        """Runs script in every page opened from now on, before the page's own."""
        self.call("script.addPreloadScript", {
            "functionDeclaration": f"() => {{{script}}}", "contexts": [self.context]})

    def type(self, keys):
        self.call("input.performActions", {"context": self.context, "actions": [{
            "type": "key", "id": "keyboard", "actions": key_actions(keys)}]})

    def press_focused(self):
        """Enter on the focused button; Firefox under BiDi does not make that
        a click (not even on a page of one button), so it is clicked there."""
        self.click_box(self.evaluate("return document.activeElement.getBoundingClientRect();"))

    def click(self, selector):
        self.click_box(self.evaluate(
            f"return document.querySelector({json.dumps(selector)}).getBoundingClientRect();"))

    def click_box(self, box):
        self.call("input.performActions", {"context": self.context, "actions": [{
            "type": "pointer", "id": "mouse", "actions": [
                {"type": "pointerMove", "x": int(box["x"] + box["width"] / 2),
                 "y": int(box["y"] + box["height"] / 2)},
                {"type": "pointerDown", "button": 0}, {"type": "pointerUp", "button": 0}]}]})

    def screenshot(self):
        return base64.b64decode(self.call(
            "browsingContext.captureScreenshot", {"context": self.context})["data"])

    def open_sized(self, url, width, height, scratch):
        del scratch
        self.call("browsingContext.setViewport", {
            "context": self.context, "viewport": {"width": width, "height": height}})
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


# Chromium on a closed network: no background connections; no sandbox as
# root, which it refuses to start without.
CHROMIUM_FLAGS = ["--disable-gpu", "--disable-background-networking", "--disable-component-update",
                  "--disable-sync", "--no-first-run",
                  *(["--no-sandbox"] if os.geteuid() == 0 else [])]


@contextlib.contextmanager
def chromium(scratch, shown=False, scheme="light"):
    """Headless, or SHOWN on the display, its page told to a screen reader;
    its pages in the colour SCHEME (light or dark) that the user prefers."""
    needs.required("selenium")
    options = webdriver.ChromeOptions()
    options.binary_location = shutil.which("chromium")
    for argument in (*(["--force-renderer-accessibility"] if shown else ["--headless"]),
                     *CHROMIUM_FLAGS, "--window-size=800,900",
                     "--user-data-dir="
                     + tempfile.mkdtemp(prefix=f"chromium-{scheme}-", dir=scratch)):
        options.add_argument(argument)
    service = ChromeService(shutil.which("chromedriver"))
    session = Selenium(webdriver.Chrome(service=service, options=options))
    try:
        session.devtools("Emulation.setEmulatedMedia", {
            "features": [{"name": "prefers-color-scheme", "value": scheme}]})
        yield session
    finally:
        session.close()


@contextlib.contextmanager
def webkit(scratch, scheme="light"):
    """Its pages in the colour SCHEME that the user prefers, which WebKitGTK
    takes from the GTK theme of its driver's environment."""
    del scratch
    needs.required("selenium")
    theme = {"light": "Adwaita", "dark": "Adwaita:dark"}[scheme]
    service = WebKitService(
        shutil.which("WebKitWebDriver"), env={**os.environ, "GTK_THEME": theme})
    service.start()
    options = webdriver.WebKitGTKOptions()
    options.add_argument("--automation")
    try:
        session = Selenium(webdriver.Remote(service.service_url, options=options), service)
    except BaseException:
        service.stop()
        raise
    try:
        yield session
    finally:
        session.close()


@contextlib.contextmanager
def firefox(scratch, shown=False, scheme="light"):
    """Headless, or SHOWN on the display, where a screen reader finds it;
    its pages in the colour SCHEME that the user prefers."""
    port = free_port()
    profile = pathlib.Path(tempfile.mkdtemp(prefix=f"firefox-{scheme}-", dir=scratch))
    # No updates, studies or other connections out of a closed network.
    (profile / "user.js").write_text("".join(
        f'user_pref("{name}", {value});\n' for name, value in (
            ("app.update.enabled", "false"), ("browser.shell.checkDefaultBrowser", "false"),
            ("datareporting.policy.dataSubmissionEnabled", "false"),
            ("network.captive-portal-service.enabled", "false"),
            ("browser.startup.homepage_override.mstone", '"ignore"'),
            ("layout.css.prefers-color-scheme.content-override",
             {"dark": "0", "light": "1"}[scheme]))))
    with started(["firefox-esr", *([] if shown else ["--headless"]), "--no-remote",
                  "--profile", str(profile),
                  f"--remote-debugging-port={port}", "about:blank"], port,
                 env={**os.environ, "MOZ_CRASHREPORTER_DISABLE": "1"}):
        session = BiDi(port, headless=not shown)
        try:
            yield session
        finally:
            session.close()


# Each engine: how it starts, and the programs it needs with the Debian
# package of each (cmake/dependencies.json's browsers, which also hold the
# display that xvfb-run gives WebKitGTK).
def programs(*tools):
    return {tool: TABLE["browsers"][tool] for tool in tools}


ENGINES = {"chromium": (chromium, programs("chromium", "chromedriver")),
           "firefox": (firefox, programs("firefox-esr")),
           "webkit": (webkit, programs("WebKitWebDriver"))}


# Lighthouse's ways to load a page: as a phone (its own default) and as a
# computer.
LIGHTHOUSE_FORMS = {"a phone": [], "a computer": ["--preset=desktop"]}


def lighthouse(node, checkers, url, form, categories):
    """Lighthouse's report (JSON) of the page at url in those categories,
    loaded in that form by headless Chromium: Lighthouse from CHECKERS, the
    node_modules folder of tests/page_checkers, run under NODE."""
    flags = ["--headless", *CHROMIUM_FLAGS]
    result = subprocess.run(
        [node, str(pathlib.Path(checkers, "lighthouse", "cli", "index.js")), url,
         f"--only-categories={','.join(categories)}", "--output=json", "--output-path=stdout",
         "--quiet", f"--chrome-flags={' '.join(flags)}", *LIGHTHOUSE_FORMS[form]],
        capture_output=True, text=True, timeout=300, check=False,
        env={**os.environ, "CHROME_PATH": shutil.which("chromium") or "chromium"})
    if result.returncode:
        raise SystemExit(f"Lighthouse failed on {url}:\n{result.stderr[-3000:]}")
    return json.loads(result.stdout)


@contextlib.contextmanager
def served(folder, cached=True):
    """The folder over http on 127.0.0.1, for as long as the block runs;
    not CACHED: with every answer marked for no browser's cache to keep."""
    class Quiet(http.server.SimpleHTTPRequestHandler):
        # As a web server answers: over one connection, each write at once.
        protocol_version = "HTTP/1.1"
        disable_nagle_algorithm = True

        def end_headers(self):
            # Nor a connection kept open, which would outlive the server.
            if not cached:
                self.send_header("Cache-Control", "no-store")
                self.send_header("Connection", "close")
                self.close_connection = True
            super().end_headers()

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
    # The engines the page is tested in, one per line, for CTest.
    print("\n".join(ENGINES))
