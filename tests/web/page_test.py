"""The web page in headless Chromium, driven through the DevTools protocol and served on
127.0.0.1: both branches screen by screen against veldranox-sim's pictures of the same keys,
keys pressed before a wait and lone modifiers, the screen's text for screen readers, the
calculator's two lines against veldranox-census --pair, and bad input in its fields.

usage: page_test.py SITE_DIR VELDRANOX_SIM VELDRANOX_CENSUS [--screenshot FILE.png]"""

import base64
import json
import os
import subprocess
import sys
import tempfile

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, here)
sys.path.insert(0, os.path.join(here, "..", "dos"))
import cdp  # noqa: E402
import dos_check  # noqa: E402  (its PNG reader)


# --- the runner's pictures -------------------------------------------------------------------

def read_png(path):
    """An 8-bit palette PNG as (width, height, rows of palette indices, palette of RGB)."""
    width, height, rows, palette = dos_check.read_png(path)
    if palette is None:
        raise ValueError(path + ": not a palette PNG")
    return width, height, [bytes(r) for r in rows], palette


def blink_hidden(rows, attributes):
    """The screen with its blinking cells showing only their background, drawn from the
    attribute dump: 80x25 cells over the picture, whatever its cell size."""
    cell_width, cell_height = len(rows[0]) // 80, len(rows) // 25
    hidden = [bytearray(r) for r in rows]
    for row, line in enumerate(attributes.splitlines()):
        for column in range(80):
            attribute = int(line[2 * column:2 * column + 2], 16)
            if attribute & 0x80:
                x = cell_width * column
                for y in range(cell_height * row, cell_height * (row + 1)):
                    hidden[y][x:x + cell_width] = bytes([attribute >> 4 & 7]) * cell_width
    return [bytes(r) for r in hidden]


def as_rgb(rows, palette, width, height):
    """Palette rows as the monitor's RGB picture of width x height (whole multiples)."""
    sx, sy = width // len(rows[0]), height // len(rows)
    out = bytearray()
    for y in range(height):
        source = rows[y // sy]
        for x in range(width):
            out += bytes(palette[source[x // sx]])
    return bytes(out)


class Shot:
    """One stage: the runner's picture of what the VGA shows, and its shot's text dumps."""

    def __init__(self, base, picture):
        self.stage = os.path.basename(base)[3:]
        self.width, self.height, self.rows, self.palette = read_png(picture + ".png")
        self.text = None
        self.hidden_rows = None
        if os.path.exists(base + ".txt"):
            with open(base + ".txt", encoding="utf-8") as f:
                self.text = f.read()
            with open(base + ".attr") as f:
                self.hidden_rows = blink_hidden(self.rows, f.read())

    def pictures(self, width, height):
        """The monitor's pictures of this screen: blinking text shown, then hidden."""
        shown = as_rgb(self.rows, self.palette, width, height)
        if self.hidden_rows is None:
            return [shown]
        return [shown, as_rgb(self.hidden_rows, self.palette, width, height)]


def sim_run(sim, keys, machine_args, work):
    """The runner's pictures of a run with these keys, and its exit code."""
    folder = tempfile.mkdtemp(dir=work)
    pictures = tempfile.mkdtemp(dir=work)
    # A run that waits for no key is run bare: an empty key list is not an option value.
    key_args = ["--keys", keys] if keys else []
    done = subprocess.run([sim] + key_args + ["--shots", folder, "--pictures", pictures] +
                          machine_args, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    names = sorted({n.rsplit(".", 1)[0] for n in os.listdir(folder)})
    return [Shot(os.path.join(folder, n), os.path.join(pictures, n)) for n in names], \
        done.returncode


def sim_shots(sim, keys, machine_args, work):
    return sim_run(sim, keys, machine_args, work)[0]


# --- the page --------------------------------------------------------------------------------

READ_SCREEN = """(() => {
  const c = window.veldranoxPicture;
  const d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
  const rgb = new Uint8Array(c.width * c.height * 3);
  let opaque = true;
  for (let i = 0, j = 0; i < d.length; i += 4, j += 3) {
    rgb[j] = d[i]; rgb[j + 1] = d[i + 1]; rgb[j + 2] = d[i + 2];
    if (d[i + 3] !== 255) opaque = false;
  }
  let text = '';
  for (let i = 0; i < rgb.length; i += 8192) text += String.fromCharCode.apply(null, rgb.subarray(i, i + 8192));
  return {width: c.width, height: c.height, opaque: opaque, data: btoa(text),
          state: Object.assign({}, window.veldranoxState),
          text: document.getElementById('screen-text').textContent};
})()"""

KEYS = {  # name: (code, key, virtual key code, text)
    "a": ("KeyA", "a", 65, "a"), "b": ("KeyB", "b", 66, "b"), "c": ("KeyC", "c", 67, "c"),
    "d": ("KeyD", "d", 68, "d"), "Enter": ("Enter", "Enter", 13, "\r"),
    "Shift": ("ShiftLeft", "Shift", 16, ""), "Ctrl": ("ControlLeft", "Control", 17, ""),
    "Alt": ("AltLeft", "Alt", 18, ""),
}
MODIFIER_FLAGS = {"Shift": 8, "Ctrl": 2, "Alt": 1}


class Page:
    def __init__(self, browser, url):
        self.b = browser
        self.run = 0
        browser.open_page(url)
        browser.call("Network.enable")
        browser.call("Emulation.setFocusEmulationEnabled", {"enabled": True})
        browser.wait_for("window.veldranoxState && veldranoxState.run >= 1", "the first run")
        self.run = 1

    def state(self):
        return self.b.evaluate("Object.assign({}, window.veldranoxState)")

    def start(self, fpu="none", no87=False, dos="5.0"):
        before = self.state()["run"]
        self.b.evaluate(
            "document.querySelector('input[name=fpu][value=%s]').checked = true;"
            "document.getElementById('no87').checked = %s;"
            "document.getElementById('dos').value = '%s';"
            "document.querySelector('#machine button[type=submit]').click(); true"
            % (fpu, "true" if no87 else "false", dos))
        self.b.wait_for("veldranoxState.run > %d" % before, "the run to start")
        self.run = self.state()["run"]
        self.b.evaluate("document.getElementById('screen').focus(); true")

    def wait_for_wait(self, n):
        self.b.wait_for("veldranoxState.run === %d && veldranoxState.waits >= %d" % (self.run, n),
                        "wait %d of run %d" % (n, self.run))

    def wait_for_end(self):
        self.b.wait_for("veldranoxState.run === %d && veldranoxState.ended" % self.run,
                        "the end of run %d" % self.run)

    def wait_for_looks(self, more):
        """Lets the run look at the page `more` more times: every event sent before has then
        been handed to the program."""
        looks = self.state()["looks"]
        self.b.wait_for("veldranoxState.looks >= %d" % (looks + more), "the run to look again")

    def read_screen(self):
        s = self.b.evaluate(READ_SCREEN)
        s["data"] = base64.b64decode(s["data"])
        return s

    def key(self, name):
        code, key, vk, text = KEYS[name]
        modifiers = MODIFIER_FLAGS.get(name, 0)
        down = {"type": "keyDown" if text else "rawKeyDown", "code": code, "key": key,
                "windowsVirtualKeyCode": vk, "modifiers": modifiers}
        if text:
            down["text"] = text
        self.b.call("Input.dispatchKeyEvent", down)
        self.b.call("Input.dispatchKeyEvent", {"type": "keyUp", "code": code, "key": key,
                                               "windowsVirtualKeyCode": vk, "modifiers": 0})

    def keys_at_once(self, codes):
        """Key events dispatched in one go, before the run can look at any of them."""
        self.b.evaluate("(() => { const s = document.getElementById('screen'); for (const c of %s) {"
                        " s.dispatchEvent(new KeyboardEvent('keydown', {code: c, key: c.slice(-1).toLowerCase(), bubbles: true}));"
                        " s.dispatchEvent(new KeyboardEvent('keyup', {code: c, key: c.slice(-1).toLowerCase(), bubbles: true})); }"
                        " return true; })()" % repr(list(codes)).replace("'", '"'))


# --- the checks ------------------------------------------------------------------------------

failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
        print("FAILED: " + what)
    return condition


def first_difference(a, b, width):
    for i in range(0, min(len(a), len(b)), 3):
        if a[i:i + 3] != b[i:i + 3]:
            return "first differing pixel at x %d, y %d: page %s, runner %s" % (
                (i // 3) % width, (i // 3) // width, tuple(a[i:i + 3]), tuple(b[i:i + 3]))
    return "sizes differ"


def screen_matches(page, shot, what):
    """The canvas shows the runner's picture, with blinking text shown or hidden; a screen with
    blinking text is looked at until it has been seen both ways."""
    seen = set()
    want_both_phases = False
    for _ in range(400):
        s = page.read_screen()
        pictures = shot.pictures(s["width"], s["height"])
        want_both_phases = len(pictures) == 2 and pictures[0] != pictures[1]
        phase = next((i for i, p in enumerate(pictures) if p == s["data"]), None)
        if phase is None:
            return check(False, "%s: the canvas is not the runner's %s picture (%s)" % (
                what, shot.stage, first_difference(s["data"], pictures[0], s["width"])))
        seen.add(phase)
        if not want_both_phases or len(seen) == 2:
            break
        page.b.evaluate("new Promise(r => setTimeout(() => r(true), 25))")
    if want_both_phases:
        check(seen == {0, 1}, "%s: the blinking text was not seen both shown and hidden" % what)
    if shot.text is not None:
        want = "\n".join(line.rstrip() for line in shot.text.splitlines()).rstrip("\n")
        check(s["text"] == want, "%s: the screen reader text is not the screen's text" % what)
    return True


def run_branch(page, sim, work, keys, name, **options):
    """One run of the page, screen by screen against the runner's shots of the same keys on the
    same machine."""
    sim_args = ["--fpu", options.get("fpu", "none"), "--dos", options.get("dos", "5.0")]
    if options.get("no87"):
        sim_args += ["--env", "NO87=1"]
    # The page's "Press a key" button is the space bar.
    sim_keys = ["Space" if k == "touch" else k for k in keys]
    shots, exit_code = sim_run(sim, ",".join(sim_keys), sim_args, work)
    page.start(**options)
    for n, shot in enumerate(shots[:-1], start=1):
        page.wait_for_wait(n)
        what = "%s run, wait %d (%s)" % (name, n, shot.stage)
        s = page.state()
        check(s["waits"] == n and not s["ended"], what + ": the page is at wait %d" % s["waits"])
        screen_matches(page, shot, what)
        if keys[n - 1] == "touch":
            page.b.evaluate("document.getElementById('press-key').click(); true")
        elif keys[n - 1] != "-":
            page.key(keys[n - 1])
    page.wait_for_end()
    screen_matches(page, shots[-1], "%s run, the end" % name)
    got = page.state()["exitCode"]
    check(got == exit_code, "%s run: exit code %d, the runner's %d" % (name, got, exit_code))


def held_key(page, sim, work):
    """A key held from the banner runs the flawed branch to its end by the keyboard's repeats."""
    shots = sim_shots(sim, "a*", ["--fpu", "flawed"], work)
    page.start(fpu="flawed")
    page.wait_for_wait(1)
    page.b.call("Input.dispatchKeyEvent", {"type": "keyDown", "code": "KeyA", "key": "a",
                                           "text": "a", "windowsVirtualKeyCode": 65})
    page.wait_for_end()
    page.b.call("Input.dispatchKeyEvent", {"type": "keyUp", "code": "KeyA", "key": "a",
                                           "windowsVirtualKeyCode": 65})
    check(page.state()["waits"] == len(shots) - 1, "held key: the run went through every wait")
    screen_matches(page, shots[-1], "held key, the end")


def keys_before_a_wait(page, sim, work):
    """Two keys at the banner: the first ends it, the second is queued before the prompt's
    pause begins and does not end it; a lone Shift then does."""
    shots = sim_shots(sim, "a,^b,Shift,-", [], work)
    page.start()
    page.wait_for_wait(1)
    page.keys_at_once(["KeyA", "KeyB"])
    page.wait_for_wait(2)
    page.wait_for_looks(3)
    s = page.state()
    check(s["waits"] == 2, "a key queued before the prompt's pause ended it")
    screen_matches(page, shots[1], "keys before a wait, the prompt")
    page.key("Shift")
    page.wait_for_wait(3)
    screen_matches(page, shots[2], "keys before a wait, the mark after Shift")
    page.wait_for_end()
    screen_matches(page, shots[3], "keys before a wait, the end")


def lone_modifiers(page, sim, work):
    """Shift, Ctrl and Alt queue nothing: the banner, which waits for a key in the queue, stays;
    the prompt's pause, which waits for any key going down, ends at Ctrl."""
    shots = sim_shots(sim, "Shift,Ctrl,Alt,a,Ctrl,-", [], work)
    page.start()
    page.wait_for_wait(1)
    for name in ("Shift", "Ctrl", "Alt"):
        page.key(name)
    page.wait_for_looks(3)
    check(page.state()["waits"] == 1, "a lone modifier ended the banner")
    screen_matches(page, shots[0], "lone modifiers, the banner")
    page.key("a")
    page.wait_for_wait(2)
    screen_matches(page, shots[1], "lone modifiers, the prompt")
    page.key("Ctrl")
    page.wait_for_wait(3)
    screen_matches(page, shots[2], "lone modifiers, the mark after Ctrl")
    page.wait_for_end()


SHAPE = """(() => { const c = document.getElementById('screen'), p = window.veldranoxPicture;
  const r = c.getBoundingClientRect();
  return {ratio: r.width / r.height, rendering: getComputedStyle(c).imageRendering,
          left: r.left, top: r.top, width: r.width, height: r.height,
          canvas: [c.width, c.height], picture: [p.width, p.height]}; })()"""


def set_scaling(page, value):
    page.b.evaluate("(() => { const s = document.getElementById('scaling'); s.value = '%s';"
                    " s.dispatchEvent(new Event('change')); return true; })()" % value)


def canvas_shape(page):
    shape = page.b.evaluate(SHAPE)
    check(abs(shape["ratio"] - 4 / 3) < 0.01, "the screen is shown at 4:3 (%.4f)" % shape["ratio"])
    # Sharp by default: the canvas as large as the screen is shown, drawn by the page; nearest:
    # the picture itself, pixelated by the browser.
    (cw, ch), (pw, ph) = shape["canvas"], shape["picture"]
    on_pixels = shape["left"] == round(shape["left"]) and shape["top"] == round(shape["top"])
    check(shape["rendering"] == "auto" and [cw, ch] == [shape["width"], shape["height"]] and on_pixels,
          "the screen is scaled sharp: canvas %dx%d for %dx%d shown %.0fx%.0f (%s)"
          % (cw, ch, pw, ph, shape["width"], shape["height"], shape["rendering"]))
    set_scaling(page, "nearest")
    shape = page.b.evaluate(SHAPE)
    check(shape["rendering"] == "pixelated" and shape["canvas"] == shape["picture"],
          "with nearest the screen is the picture, pixelated (%s, %s)"
          % (shape["canvas"], shape["rendering"]))
    set_scaling(page, "sharp")


def stroke_widths(page, work):
    """The upright strokes of the banner's first text row as the page shows them: the ink of each
    summed over the screenshot's pixels (a mixed pixel by its share), against the stroke's width
    times the stretch. Sharp: every stroke within 0.3 of a pixel; nearest: half a pixel or more
    off somewhere (columns one or two pixels wide)."""
    page.b.call("Emulation.setDeviceMetricsOverride",
                {"width": 1100, "height": 1000, "deviceScaleFactor": 1, "mobile": False})
    page.start()
    page.wait_for_wait(1)
    s = page.read_screen()
    width, data = s["width"], s["data"]
    row = 6  # the middle of the capitals in the first text row
    line = [tuple(data[(row * width + x) * 3:(row * width + x) * 3 + 3]) for x in range(width)]
    background = line[0]
    for scaling, bound in (("sharp", 0.3), ("nearest", None)):
        set_scaling(page, scaling)
        page.b.evaluate("document.getElementById('screen').blur(); window.scrollTo(0, 0); true")
        shape = page.b.evaluate(SHAPE)
        left, top = int(round(shape["left"])), int(round(shape["top"]))
        shot = page.b.call("Page.captureScreenshot", {
            "format": "png", "clip": {"x": left, "y": top, "width": int(shape["width"]) + 2,
                                      "height": int(shape["height"]) + 2, "scale": 1}})
        path = os.path.join(work, "strokes-%s.png" % scaling)
        with open(path, "wb") as f:
            f.write(base64.b64decode(shot["data"]))
        _, _, rows, _ = dos_check.read_png(path)
        stretch = shape["width"] / width
        offset = shape["left"] - left
        y = int((row + 0.5) * shape["height"] / s["height"] + shape["top"] - top)
        worst, x = 0.0, 0
        while x < width:
            if line[x] == background:
                x += 1
                continue
            start, ink = x, line[x]
            while x < width and line[x] != background:
                x += 1
            channel = next(i for i in range(3) if ink[i] != background[i])
            shown = 0.0
            for wx in range(int(offset + start * stretch), int(offset + x * stretch + 0.999)):
                value = rows[y][wx][channel]
                share = (value - background[channel]) / (ink[channel] - background[channel])
                shown += min(1.0, max(0.0, share))
            worst = max(worst, abs(shown - (x - start) * stretch))
        print("strokes, %s: off by at most %.2f pixels (stretch %.3f)" % (scaling, worst, stretch))
        if bound is not None:
            check(worst < bound, "sharp scaling shows every stroke at its width (off by %.2f)" % worst)
        else:
            check(worst >= 0.5, "nearest scaling shows strokes one or two pixels wide (off by %.2f)" % worst)
    set_scaling(page, "sharp")
    page.b.call("Emulation.clearDeviceMetricsOverride")


CALCULATOR_PAIRS = [
    ("4195835", "3145727"), ("5506153", "294911"), ("5505001", "294911"),
    ("962306957033", "11010046"), ("137489121280", "3145727"), ("1", "824633702441"),
    ("1", "3"), ("10", "4"), ("-7", "2.5"), ("0", "5"), ("1e300", "1e-300"), ("5", "1e-320"),
    ("0.1", "0.3"), ("3145727", "4195835"), ("-4195835", "-3145727"), ("1.5e-310", "3"),
    ("0x10", "0x1p-3"), (" 4195835", "3145727 "), ("958237248", "9436930"),
    ("0x1.8p3", "-0x3p-2"), ("0x4000C000000000000000", "0x3FFF8000000000000001"),
    ("0x7FFFC000000000000000", "3"),
    # A zero divisor is ZE and 0 / 0 IE, a signalling NaN IE: taken, as the unit takes them.
    ("1", "0"), ("-1", "-0.0"), ("0", "0"), ("1", "0x7FFFA000000000000000"),
]

# Control word, precision, rounding: the page's choices, and the same as the census's options.
CALCULATOR_WORDS = [
    ("037F", "64", "nearest"), ("1332", "64", "nearest"), ("037F", "24", "up"),
    ("1332", "53", "zero"), ("037F", "53", "down"),
]
WORD_PAIRS = [("4195835", "3145727"), ("1", "3"), ("1e308", "1e-308"), ("958237248", "9436930"),
              ("1", "0"), ("0", "0"), ("1", "0x7FFFA000000000000000")]


def divide_on_page(page, x, y, word=("037F", "64", "nearest")):
    return page.b.evaluate("""(() => {
      document.getElementById('dividend').value = %s;
      document.getElementById('divisor').value = %s;
      document.getElementById('control').value = %s;
      document.getElementById('precision').value = %s;
      document.getElementById('rounding').value = %s;
      document.querySelector('#divide button[type=submit]').click();
      const bad = document.querySelector('#steps .bad-step');
      return {lines: document.getElementById('quotients').textContent,
              dividend: document.getElementById('dividend-message').textContent,
              divisor: document.getElementById('divisor-message').textContent,
              invalid: ['dividend', 'divisor'].filter(n => document.getElementById(n).getAttribute('aria-invalid') === 'true'),
              steps: Array.from(document.querySelectorAll('#steps li')).map(li => li.textContent),
              heading: document.getElementById('trace-heading').textContent,
              ending: document.getElementById('trace-ending').textContent,
              bad: bad ? bad.textContent : null};
    })()""" % tuple(json.dumps(v) for v in (x, y) + tuple(word)))


def census_says(census, *args):
    return subprocess.run([census] + list(args), check=True, capture_output=True, text=True).stdout


RESULT_BOX = "document.getElementById('quotients').getBoundingClientRect().height"


def result_box(page):
    """The quotients' box takes no room until a division fills it, nor after a refused one."""
    check(page.b.evaluate(RESULT_BOX) == 0, "no empty result box before the first division")
    divide_on_page(page, "1", "3")
    check(page.b.evaluate(RESULT_BOX) > 0, "the result box shown after a division")
    divide_on_page(page, "1", "")
    check(page.b.evaluate(RESULT_BOX) == 0, "no empty result box after a refused division")


def calculator(page, census):
    for x, y in CALCULATOR_PAIRS:
        # The page takes the fields' text without surrounding blanks.
        operands = x.strip() + "/" + y.strip()
        want = census_says(census, "--pair", operands)
        got = divide_on_page(page, x, y)
        check(got["lines"] == want, "calculator %s / %s: %r, census says %r" % (x, y, got["lines"], want))
        check(not got["dividend"] and not got["divisor"], "calculator %s / %s: no message" % (x, y))
        no_division = {"0", "-0.0"} & {x, y} or any(v.startswith("0x7FFF") for v in (x, y))
        if no_division:
            check(got["steps"] == [], "calculator %s / %s: no steps" % (x, y))
        else:
            trace = census_says(census, "--trace", operands).splitlines()
            check([got["heading"]] + got["steps"] + [got["ending"]] == trace,
                  "calculator %s / %s: the steps are not --trace's" % (x, y))
    for word in CALCULATOR_WORDS:
        for x, y in WORD_PAIRS:
            want = census_says(census, "--pair", x + "/" + y, "--control-word", word[0],
                               "--precision", word[1], "--rounding", word[2])
            got = divide_on_page(page, x, y, word)
            check(got["lines"] == want, "calculator %s / %s under %s: %r, census says %r"
                  % (x, y, word, got["lines"], want))
    # Coe's pair reads the missing cell at step 8 (docs/fdiv-model.md); a sound pair reads none.
    pair_4195835 = divide_on_page(page, "4195835", "3145727")
    check(pair_4195835["bad"] is not None and pair_4195835["bad"].startswith("step  8:"),
          "calculator: 4195835 / 3145727 marks step 8 (%r)" % pair_4195835["bad"])
    check(divide_on_page(page, "1", "3")["bad"] is None, "calculator: 1 / 3 marks no step")
    known = page.b.evaluate("""(() => { const b = document.querySelector('button.pair'); b.click();
      return document.getElementById('quotients').textContent; })()""")
    check(known == census_says(census, "--pair", "4195835/3145727"),
          "calculator: the first known pair is a click away")


FORMS = "is not a decimal number (4195835, 1.5e3), hex floating (0x1.8p3) or an 80-bit pattern"
BAD_INPUT = [  # dividend, divisor, the field blamed, words its message must have
    ("abc", "3", "dividend", FORMS),
    ("", "3", "dividend", "empty"),
    ("1e999", "3", "dividend", "beyond the double's range"),
    ("1e-999", "3", "dividend", "below the double's range"),
    ("nan", "3", "dividend", FORMS),
    ("12x", "3", "dividend", FORMS),
    ("0x1.00000000000000001", "3", "dividend", "more than 64 significant bits"),
    ("4195835", "", "divisor", "empty"),
    ("4195835", "inf", "divisor", FORMS),
    ("4195835", "3 4", "divisor", FORMS),
    ("4195835", "0x1p99999", "divisor", "beyond the extended range"),
    ("1" * 101, "3", "dividend", "longer than 100 characters"),
    ("4195835", "7" * 5000, "divisor", "longer than 100 characters"),
]


def control_word_boxes(page):
    """The control word box names the word the division runs under, whichever box changed."""
    def choose(field, value):
        return page.b.evaluate("""(() => { const f = document.getElementById(%s); f.value = %s;
          f.dispatchEvent(new Event('change'));
          const c = document.getElementById('control');
          return {control: c.options[c.selectedIndex].textContent.replace(/\\s+/g, ' '),
                  precision: document.getElementById('precision').value,
                  rounding: document.getElementById('rounding').value}; })()""" % (json.dumps(field), json.dumps(value)))
    choose("control", "1332")
    choose("precision", "53")
    got = choose("rounding", "up")
    # 1332h with precision control 10b (53 bits) and rounding control 10b (up): 1A32h.
    check(got["control"].startswith("1A32h, IE ZE OE unmasked"), "control word box after 53, up: %r" % got)
    page.b.evaluate("document.querySelector('#divide button[type=submit]').click()")
    lines = page.b.evaluate("document.getElementById('quotients').textContent")
    check("control word 1A32h: 53-bit precision, round up, IE ZE OE unmasked" in lines,
          "the division runs under the word the box shows: %r" % lines)
    got = choose("control", "037F")
    check(got == {"control": "037Fh, every exception masked (after FNINIT)", "precision": "64",
                  "rounding": "nearest"}, "choosing 037Fh puts its precision and rounding back: %r" % got)


def bad_input(page):
    for x, y, field, words in BAD_INPUT:
        got = divide_on_page(page, x, y)
        what = "bad input %r / %r" % (x, y)
        check(words in got[field], "%s: the %s's message says %r (%r)" % (what, field, words, got[field]))
        other = "divisor" if field == "dividend" else "dividend"
        check(not got[other], "%s: no message at the %s" % (what, other))
        check(got["invalid"] == [field], "%s: only the %s is marked invalid" % (what, field))
        check(got["lines"] == "", "%s: no quotients shown" % what)
    got = divide_on_page(page, "4195835", "3145727")
    check(got["invalid"] == [] and got["lines"], "good input after bad clears the messages")


def main():
    if len(sys.argv) not in (4, 6):
        print(__doc__)
        return 2
    site, sim, census = sys.argv[1:4]
    screenshot = sys.argv[5] if len(sys.argv) == 6 and sys.argv[4] == "--screenshot" else None
    chromium = cdp.find_chromium()
    if not chromium:
        print("FAILED: no Chromium to run the page in (install chromium)")
        return 1
    for name in ("index.html", "veldranox.js", "veldranox.wasm", "page.js", "page.css"):
        if not os.path.exists(os.path.join(site, name)):
            print("FAILED: the page is not built: %s is missing in %s" % (name, site))
            return 1

    server, origin = cdp.serve(site)
    work = tempfile.mkdtemp(prefix="veldranox-web-")
    browser = cdp.Browser(chromium)
    try:
        page = Page(browser, origin + "index.html")
        if screenshot:
            return take_screenshot(page, screenshot)
        canvas_shape(page)
        stroke_widths(page, work)
        run_branch(page, sim, work, ["a", "b", "-"], "no unit")
        run_branch(page, sim, work, ["touch", "touch", "-"], "no unit, by the touch button")
        # Run again in the middle of a run: the next one starts from its beginning.
        page.start()
        page.wait_for_wait(1)
        page.key("a")
        page.wait_for_wait(2)
        run_branch(page, sim, work, ["a", "b", "-", "c", "d"], "flawed", fpu="flawed")
        run_branch(page, sim, work, ["a", "b", "-"], "flawed with NO87", fpu="flawed", no87=True)
        run_branch(page, sim, work, [], "DOS 2.0", dos="2.0")
        run_branch(page, sim, work, [], "DOS 1.0", dos="1.0")
        run_branch(page, sim, work, ["Enter", "Enter", "-", "Enter", "Enter"], "DOS 2.10, flawed",
                   fpu="flawed", dos="2.10")
        held_key(page, sim, work)
        keys_before_a_wait(page, sim, work)
        lone_modifiers(page, sim, work)
        result_box(page)
        calculator(page, census)
        control_word_boxes(page)
        bad_input(page)
        thrown = browser.exceptions()
        check(not thrown, "the page threw: %s" % thrown[:1])
        requests = [e["params"]["request"]["url"] for e in browser.events
                    if e.get("method") == "Network.requestWillBeSent"]
        check(all(u.startswith(origin) for u in requests),
              "the page fetched only from its own folder: %s" % [u for u in requests if not u.startswith(origin)])
        # Opened from the disk the page cannot load its program, and says what to do.
        browser.call("Page.navigate", {"url": "file://" + os.path.abspath(site) + "/index.html"})
        browser.wait_for("location.protocol === 'file:' && (document.getElementById('status')"
                         "?.textContent || '').includes('python3 -m http.server')",
                         "the page opened from the disk to ask for a server", limit=30)
    except cdp.BrowserError as e:
        check(False, str(e))
    finally:
        browser.close()
        server.shutdown()
    print("%d failed" % len(failures) if failures else "all passed")
    return 1 if failures else 0


def take_screenshot(page, path):
    """The page as the README shows it: the flawed run at its first page, Coe's pair divided,
    down to the digit table."""
    page.start(fpu="flawed")
    for n, key in enumerate(["a", "b", "-"], start=1):
        page.wait_for_wait(n)
        if key != "-":
            page.key(key)
    page.wait_for_wait(4)
    # The blinking warning on the top row, caught while it shows (light red).
    page.b.wait_for("""(() => { const c = window.veldranoxPicture;
      const d = c.getContext('2d').getImageData(0, 0, c.width, 16).data;
      for (let i = 0; i < d.length; i += 4) if (d[i] === 255 && d[i + 1] === 85 && d[i + 2] === 85) return true;
      return false; })()""", "the warning shown")
    divide_on_page(page, "4195835", "3145727")
    page.b.call("Emulation.setDeviceMetricsOverride",
                {"width": 1100, "height": 1900, "deviceScaleFactor": 1, "mobile": False})
    page.b.evaluate("document.getElementById('screen').blur(); window.scrollTo(0, 0); true")
    bottom = page.b.evaluate("document.querySelector('figure').getBoundingClientRect().bottom")
    shot = page.b.call("Page.captureScreenshot", {
        "format": "png", "captureBeyondViewport": True,
        "clip": {"x": 0, "y": 0, "width": 1100, "height": int(bottom) + 8, "scale": 1}})
    with open(path, "wb") as f:
        f.write(base64.b64decode(shot["data"]))
    return 0


if __name__ == "__main__":
    sys.exit(main())
