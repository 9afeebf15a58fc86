"""What the browser tests share: headless Chromium through Selenium, and
checks that print as they go and are counted at the end."""
from selenium import webdriver
from selenium.webdriver.chrome.service import Service

failures = []


def check(condition, message):
    print(("ok   " if condition else "FAIL ") + message, flush=True)
    if not condition:
        failures.append(message)


def chromium(width, height, capabilities=None):
    """Debian's Chromium, headless, at width x height."""
    options = webdriver.ChromeOptions()
    for flag in ("--headless=new", "--no-sandbox", "--disable-gpu", "--disable-dev-shm-usage",
                 "--window-size=%d,%d" % (width, height)):
        options.add_argument(flag)
    for name, value in (capabilities or {}).items():
        options.set_capability(name, value)
    return webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)


def exit_status():
    """0 when every check passed; prints the count of failed ones otherwise."""
    if failures:
        print("%d checks failed" % len(failures))
        return 1
    print("all checks passed")
    return 0
