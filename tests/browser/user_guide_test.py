#!/usr/bin/env python3
"""The release's UserGuide.html in a real browser (headless Chromium through Selenium).

Opens the page twice, as a user does: in the folder unpacked from the
Windows zip, and copied alone into an empty folder (what Windows Explorer
does with a file double-clicked inside a zip). Each time: every picture
loads (natural size above zero); every link of the table of contents and
every other link lands on an anchor of the page, and no link leads out of
it; the browser requests nothing but the page's own file and its data URIs;
the Mask Source section explains "Person".

  user_guide_test.py ZIP [--screenshots DIR]

Exits 0 when every check passes; prints what failed otherwise.
"""
import argparse
import json
import os
import shutil
import sys
import tempfile
import zipfile

from selenium.webdriver.support.ui import WebDriverWait

from browser_checks import check, chromium, exit_status


def requested_urls(driver):
    urls = []
    for entry in driver.get_log("performance"):
        message = json.loads(entry["message"])["message"]
        if message.get("method") == "Network.requestWillBeSent":
            urls.append(message["params"]["request"]["url"])
    return urls


def wait_for_pictures(driver):
    WebDriverWait(driver, 30).until(lambda d: d.execute_script(
        "return document.readyState === 'complete' && [...document.images].every(i => i.complete)"))


def check_page(driver, path, where, screenshots):
    url = "file://" + path
    driver.get_log("performance")  # drop what earlier pages requested
    driver.get(url)
    wait_for_pictures(driver)

    pictures = driver.execute_script(
        "return [...document.images].map(i => [i.getAttribute('src').slice(0, 22), i.naturalWidth, i.naturalHeight])")
    check(len(pictures) >= 20, "%s: the page has the guide's pictures (%d)" % (where, len(pictures)))
    unloaded = [p for p in pictures if p[1] <= 0 or p[2] <= 0]
    check(not unloaded, "%s: every picture loads, natural size above zero (not loaded: %d)" % (where, len(unloaded)))
    check(all(p[0].startswith("data:image/png;base64,") for p in pictures),
          "%s: every picture is a data URI inside the page" % where)

    links = driver.execute_script("""
        return [...document.querySelectorAll('a[href]')].map(a => {
          const href = a.getAttribute('href');
          const id = href.startsWith('#') ? decodeURIComponent(href.slice(1)) : null;
          return [href, id !== null && document.getElementById(id) !== null, a.closest('nav#contents') !== null];
        })""")
    contents = [l for l in links if l[2]]
    check(len(contents) >= 30, "%s: the table of contents links every section and control (%d links)" %
          (where, len(contents)))
    outside = [l[0] for l in links if not l[0].startswith("#")]
    check(not outside, "%s: no link leads out of the page %s" % (where, outside[:5]))
    dangling = [l[0] for l in links if l[0].startswith("#") and not l[1]]
    check(not dangling, "%s: every in-page link (%d) lands on an anchor %s" % (where, len(links), dangling[:5]))

    # Following a contents link scrolls its heading to the top.
    driver.execute_script("document.querySelector('nav#contents a[href=\"#mask-source\"]').click()")
    top = driver.execute_script("return document.getElementById('mask-source').getBoundingClientRect().top")
    check(driver.execute_script("return location.hash") == "#mask-source" and abs(top) < 40,
          "%s: the contents link to Mask Source scrolls to its heading (top %.0f px)" % (where, top))

    text = driver.execute_script("""
        const heading = document.getElementById('mask-source');
        let text = '', node = heading.nextElementSibling;
        while (node && !/^H[1-3]$/.test(node.tagName)) { text += node.textContent + '\\n'; node = node.nextElementSibling; }
        return text""")
    for phrase in ("Person", "What it costs", "With nobody in the picture", "When you switch to it"):
        check(phrase in text, "%s: the Mask Source section says %r" % (where, phrase))

    requests = requested_urls(driver)
    foreign = [u for u in requests if u != url and not u.startswith(url + "#") and not u.startswith("data:")]
    check(url in requests, "%s: the browser loaded the page itself" % where)
    check(not foreign, "%s: nothing requested but the page and its data URIs (%d requests) %s" %
          (where, len(requests), foreign[:5]))

    if screenshots:
        for name, width, height in (("laptop", 1366, 900), ("phone", 390, 844)):
            driver.set_window_size(width, height)
            driver.execute_script("document.getElementById('mask-source').scrollIntoView()")
            wait_for_pictures(driver)
            driver.save_screenshot(os.path.join(screenshots, "guide-%s-%s.png" % (where, name)))
        driver.set_window_size(1366, 900)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("zip")
    parser.add_argument("--screenshots")
    args = parser.parse_args()
    work = tempfile.mkdtemp(prefix="user_guide_")
    try:
        unpacked = os.path.join(work, "unpacked")
        with zipfile.ZipFile(args.zip) as archive:
            archive.extractall(unpacked)
        pages = [os.path.join(root, f) for root, _, files in os.walk(unpacked) for f in files if f == "UserGuide.html"]
        if len(pages) != 1:
            sys.exit("%s holds %d UserGuide.html" % (args.zip, len(pages)))
        alone = os.path.join(work, "alone")
        os.makedirs(alone)
        shutil.copy(pages[0], alone)
        if args.screenshots:
            os.makedirs(args.screenshots, exist_ok=True)
        # Every request the page makes, from the DevTools network events.
        driver = chromium(1366, 900, {"goog:loggingPrefs": {"performance": "ALL"}})
        try:
            check_page(driver, pages[0], "unpacked", args.screenshots)
            check_page(driver, os.path.join(alone, "UserGuide.html"), "alone", args.screenshots)
        finally:
            driver.quit()
    finally:
        shutil.rmtree(work, ignore_errors=True)
    return exit_status()


if __name__ == "__main__":
    sys.exit(main())
