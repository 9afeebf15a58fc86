#!/usr/bin/env python3
"""fxhost serve's page in a real browser (headless Chromium through Selenium).

Checks what a user sees and does: the page lists every parameter with its
display name and range; choosing Palette "Ice" changes the picture on the
page within a second; the frame rate shown is not zero; the command box's
line, run, renders the paused frame the server shows, byte for byte; a
preset saved from the page and loaded back restores every value.

  serve_page_test.py FXHOST [--screenshot PNG]

Exits 0 when every check passes; prints what failed otherwise.
"""
import argparse
import json
import os
import re
import shlex
import signal
import subprocess
import sys
import tempfile
import time
import urllib.request

from selenium.webdriver.common.by import By
from selenium.webdriver.support.ui import Select, WebDriverWait

from browser_checks import check, chromium, failures


def start_server(fxhost, work):
    out = open(os.path.join(work, "serve.txt"), "w+")
    server = subprocess.Popen([fxhost, "serve", "--port", "0", "--size", "320x180", "--fps", "15", "--passes"],
                              stdout=out, stderr=subprocess.STDOUT)
    for _ in range(400):
        out.seek(0)
        match = re.search(r"http://127\.0\.0\.1:(\d+)/", out.read())
        if match:
            return server, int(match.group(1)), out
        if server.poll() is not None:
            break
        time.sleep(0.05)
    out.seek(0)
    sys.exit("fxhost serve did not start:\n" + out.read())


def get(url):
    with urllib.request.urlopen(url, timeout=10) as response:
        return response.read(), dict(response.headers)


def state(base):
    return json.loads(get(base + "/api/state")[0])


def values(base):
    return {p["name"]: p.get("value_text") for p in state(base)["parameters"]}


def shown_picture(driver):
    """A digest of the pixels the page's picture shows (drawn into a canvas)."""
    return driver.execute_script("""
        const img = document.getElementById('frame');
        if (!img.complete || !img.naturalWidth) return null;
        const c = document.createElement('canvas');
        c.width = img.naturalWidth; c.height = img.naturalHeight;
        const g = c.getContext('2d');
        g.drawImage(img, 0, 0);
        const d = g.getImageData(0, 0, c.width, c.height).data;
        let blue = 0, red = 0;
        for (let i = 0; i < d.length; i += 4) { red += d[i]; blue += d[i + 2]; }
        return [red, blue];
    """)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("fxhost")
    parser.add_argument("--screenshot")
    args = parser.parse_args()
    work = tempfile.mkdtemp(prefix="serve_page_")
    downloads = os.path.join(work, "downloads")
    os.makedirs(downloads)
    server, port, out = start_server(args.fxhost, work)
    base = "http://127.0.0.1:%d" % port

    driver = chromium(1280, 800)
    try:
        driver.execute_cdp_cmd("Page.setDownloadBehavior", {"behavior": "allow", "downloadPath": downloads})
        driver.get(base + "/")
        WebDriverWait(driver, 20).until(lambda d: d.execute_script("return document.body.dataset.ready") == "1")

        # Every parameter, with its display name and range.
        params = state(base)["parameters"]
        rows = driver.find_elements(By.CSS_SELECTOR, "[data-param]")
        check(len(rows) == len(params) == 24, "the page lists all %d parameters (%d rows)" % (len(params), len(rows)))
        for p in params:
            row = driver.find_elements(By.CSS_SELECTOR, '[data-param="%s"]' % p["name"])
            # Hidden rows have no rendered text; their content is still there.
            text = row[0].get_attribute("textContent") if row else ""
            shown = p["display_name"] in text
            if "min" in p and p["kind"] != "option":
                numbers = [float(n) for n in re.findall(r"-?\d+(?:\.\d+)?", text)]
                shown = shown and any(abs(n - p["min"]) < 1e-3 for n in numbers) and \
                    any(abs(n - p["max"]) < 1e-3 for n in numbers)
            if not shown:
                check(False, "parameter %s shows its display name and range (row: %r)" % (p["name"], text))
        check(True, "every row shows its display name and range")

        # The plugin's groups gather the rows, as the plugin names them, also
        # parameters that are not next to each other in its table.
        groups = {}
        for p in params:
            groups.setdefault(p["group"], []).append(p["name"])
        check(None not in groups and len(groups) == 7, "every parameter has a group (%s)" % sorted(groups, key=str))
        legends = [e.get_attribute("textContent") for e in driver.find_elements(By.CSS_SELECTOR, "#params fieldset > legend")]
        check(legends == list(groups), "the page's groups in the plugin's order (%s)" % legends)
        for name, members in groups.items():
            inside = [e.get_attribute("data-param") for e in driver.find_elements(
                By.CSS_SELECTOR, '#params fieldset[data-group="%s"] [data-param]' % name)]
            check(inside == members, "group %s holds %s (%s)" % (name, members, inside))

        # What the plugin hides is hidden: Luma Key until Mask Source "Luma Key".
        def displayed(name):
            return driver.find_element(By.CSS_SELECTOR, '[data-param="%s"]' % name).is_displayed()
        hidden = [p["name"] for p in params if not p["visible"]]
        check("Luma_Key" in hidden and all(not displayed(n) for n in hidden) and
              all(displayed(p["name"]) for p in params if p["visible"]),
              "the page hides what the plugin hides (%s)" % hidden)
        mask = Select(driver.find_element(By.CSS_SELECTOR, '[data-param="Mask_Source"] select'))
        mask.select_by_visible_text("Luma Key")
        try:
            WebDriverWait(driver, 5).until(lambda d: displayed("Luma_Key"))
        except Exception:
            pass
        check(displayed("Luma_Key"), "Luma Key shows once Mask Source is Luma Key")
        mask.select_by_visible_text("Alpha (ZelAlpha)")
        try:
            WebDriverWait(driver, 5).until(lambda d: not displayed("Luma_Key"))
        except Exception:
            pass
        check(not displayed("Luma_Key"), "Luma Key hides again under Alpha (ZelAlpha)")

        # Frames arrive and the rate shown is not zero.
        WebDriverWait(driver, 20).until(lambda d: int(d.execute_script("return document.body.dataset.frames || 0")) >= 3)
        time.sleep(1.5)
        fps_text = driver.find_element(By.ID, "fps").text
        fps = float(re.search(r"[\d.]+", fps_text).group(0)) if re.search(r"[\d.]+", fps_text) else 0.0
        check(fps > 0, "the frame rate shown is not zero (%r)" % fps_text)

        # The plugin's per-pass times, shown as they come (a line every 30 frames).
        try:
            WebDriverWait(driver, 20).until(lambda d: "fields" in d.find_element(By.ID, "passes").text)
        except Exception:
            pass
        check("fields" in driver.find_element(By.ID, "passes").text,
              "the per-pass times show (%r)" % driver.find_element(By.ID, "passes").text)

        if args.screenshot:
            driver.save_screenshot(args.screenshot)
            print("screenshot: " + args.screenshot)

        # Palette "Ice" changes the picture on the page within a second. The
        # page swaps in every new frame, so the picture is read once it has
        # loaded (between two frames it has none to read).
        before = WebDriverWait(driver, 10).until(shown_picture)
        select = Select(driver.find_element(By.CSS_SELECTOR, '[data-param="Palette"] select'))
        select.select_by_visible_text("Ice")
        chosen = time.monotonic()
        changed = False
        while time.monotonic() - chosen < 1.0:
            now = shown_picture(driver)
            if now and before and now[1] > before[1] and now[0] < before[0]:
                changed = True
                break
            time.sleep(0.02)
        check(changed, "Palette Ice turns the picture blue within a second (%s -> %s after %.2f s)" %
              (before, shown_picture(driver), time.monotonic() - chosen))

        # Pause: the command box's line renders the paused frame byte for byte.
        driver.find_element(By.ID, "play").click()
        WebDriverWait(driver, 10).until(lambda d: not state(base)["playing"])
        still = None
        for _ in range(100):
            body, headers = get(base + "/frame.png")
            if headers.get("X-Frame-Still") == "1" and abs(float(headers["X-Frame-Time"]) - state(base)["time"]) < 1e-9:
                still = body
                break
            time.sleep(0.1)
        WebDriverWait(driver, 10).until(lambda d: "--start" in d.find_element(By.ID, "command").get_attribute("value"))
        command = driver.find_element(By.ID, "command").get_attribute("value")
        words = shlex.split(command)
        target = os.path.join(work, "command_frame.png")
        words[words.index("-o") + 1] = target
        run = subprocess.run(words, capture_output=True, text=True)
        check(run.returncode == 0, "the command box's line runs (%s)" % (run.stderr.strip() or "exit 0"))
        rendered = open(target, "rb").read() if os.path.exists(target) else b""
        check(still is not None and rendered == still,
              "the command box's line renders the paused frame byte for byte: " + command)

        # A preset saved from the page and loaded back restores every value.
        saved_values = values(base)
        driver.find_element(By.ID, "save-preset").click()
        preset = os.path.join(downloads, "preset.json")
        for _ in range(100):
            if os.path.exists(preset) and os.path.getsize(preset) > 0:
                break
            time.sleep(0.1)
        check(os.path.exists(preset), "the page saves a preset file")
        Select(driver.find_element(By.CSS_SELECTOR, '[data-param="Palette"] select')).select_by_visible_text("Gold")
        slider = driver.find_element(By.CSS_SELECTOR, '[data-param="Grade"] input[type=range]')
        driver.execute_script("arguments[0].value = arguments[0].min; arguments[0].dispatchEvent(new Event('input'));"
                              "arguments[0].dispatchEvent(new Event('change'));", slider)
        WebDriverWait(driver, 10).until(lambda d: values(base) != saved_values)
        driver.find_element(By.ID, "load-preset").send_keys(preset)
        try:
            WebDriverWait(driver, 10).until(lambda d: values(base) == saved_values)
        except Exception:
            pass
        check(values(base) == saved_values, "loading the saved preset restores every value")
    finally:
        driver.quit()
        server.send_signal(signal.SIGINT)
        try:
            code = server.wait(timeout=20)
        except subprocess.TimeoutExpired:
            server.kill()
            code = -1
        out.seek(0)
        check(code == 0, "fxhost serve stops on Ctrl-C (exit %s)" % code)
    if failures:
        out.seek(0)
        print("\nfxhost serve said:\n" + out.read())
        sys.exit(1)


if __name__ == "__main__":
    main()
