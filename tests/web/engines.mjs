// The three browser engines behind one small interface. `launch(engine,
// options)` starts one and resolves with
//   newPage({ width, height })  a page of that viewport, which has
//     goto(url)                 resolves once the page has loaded
//     evaluate(expression)      the value of a JavaScript expression in the
//                               page, a promise's awaited (JSON values only)
//     type(text)  press(key)    keys as a user types them; `key` in
//                               Playwright's names ("Enter", "Control+c")
//     click(selector)           a pointer click in the element's middle
//     setViewportSize({ width, height })
//     screenshot()              PNG of the viewport
//     nativeErrors              errors the engine reported from the page
//     native                    the driver's own page (Playwright's,
//                               Puppeteer's, or selenium's WebDriver)
//     close()
//   native                      the driver's own browser, for what only
//                               one engine does (Chromium's mobile emulation)
//   adoptPage(nativePage)       Chromium only: a page the caller made
//                               through `native`, as newPage gives one
//   close()                     ends the browser and all it started
// `options.gestureForSound`: sound waits for a user's gesture, as a
// browser keeps it by default; otherwise audio runs from the start.
// `options.glCompositing: false`: the engine composites its pages on the
// processor rather than through GL, which on a machine with no GPU is
// emulated on the processor at every frame (Chromium's SwiftShader,
// Mesa's llvmpipe with a thread for each core under WebKit); Firefox's
// headless compositing does without GL already.
//   chromium  Debian's chromium through playwright-core
//   firefox   Debian's firefox-esr through puppeteer-core, WebDriver BiDi,
//             with a private PulseAudio (its audio runs only with a server)
//   webkit    WebKitGTK's MiniBrowser through its WebKitWebDriver and
//             selenium-webdriver, on a private Xvfb display

import { execFileSync } from "node:child_process";
import { existsSync } from "node:fs";
import {
  freePort, startDisplay, startServerProgram, startSoundServer, withTimeLimit,
} from "./helpers.mjs";

export const kEngines = ["chromium", "firefox", "webkit"];

// MiniBrowser starts in a few seconds; a session request that waits longer
// waits for ever (no display, or another driver on the port).
const kSessionTimeoutMs = 60000;
const kScriptTimeoutMs = 120000;

function commandPath(name) {
  return execFileSync("sh", ["-c", `command -v ${name}`], { encoding: "utf8" }).trim();
}

function miniBrowserPath() {
  const path = execFileSync("sh", ["-c", "dpkg -L libwebkit2gtk-4.1-0 | grep '/MiniBrowser$'"], {
    encoding: "utf8",
  }).trim();
  if (!existsSync(path)) throw new Error("no MiniBrowser (libwebkit2gtk-4.1-0)");
  return path;
}

// Playwright's and Puppeteer's "Control+c": the modifiers, then the key.
const splitChord = (key) => {
  const parts = key.split("+");
  return { modifiers: parts.slice(0, -1), key: parts.at(-1) };
};

async function launchChromium({ gestureForSound, glCompositing }) {
  const { chromium } = await import("playwright-core");
  const browser = await chromium.launch({
    executablePath: commandPath("chromium"),
    args: [
      ...(gestureForSound ? [] : ["--autoplay-policy=no-user-gesture-required"]),
      ...(glCompositing ? [] : ["--disable-gpu-compositing"]),
    ],
  });
  return {
    native: browser,
    newPage: async (viewport) => playwrightPage(await browser.newPage({ viewport })),
    adoptPage: playwrightPage,
    close: () => browser.close(),
  };
}

// A Playwright page as the interface's page.
function playwrightPage(page) {
  const nativeErrors = [];
  page.on("pageerror", (error) => nativeErrors.push(error.message));
  return {
    nativeErrors,
    native: page,
    goto: (url) => page.goto(url),
    evaluate: (expression) => page.evaluate(expression),
    type: (text) => page.keyboard.type(text),
    press: (key) => page.keyboard.press(key),
    click: (selector) => page.locator(selector).click(),
    setViewportSize: (size) => page.setViewportSize(size),
    screenshot: () => page.screenshot(),
    close: () => page.close(),
  };
}

// Firefox's own delay before a tab no longer shown gives up its layers.
// Under automation it is none, and then, when a new tab's page moves to a
// cross-origin-isolated process, the tab switcher re-arms its timer at once
// for ever: the browser spins and answers its driver no more.
const kFirefoxTabSwitching = { "browser.tabs.remote.unloadDelayMs": 300 };

async function launchFirefox({ gestureForSound }) {
  const { default: puppeteer } = await import("puppeteer-core");
  const sound = await startSoundServer();
  let browser;
  try {
    browser = await puppeteer.launch({
      browser: "firefox",
      executablePath: commandPath("firefox-esr"),
      headless: true,
      env: { ...process.env, ...sound.env },
      extraPrefsFirefox: {
        ...kFirefoxTabSwitching,
        ...(gestureForSound ? {} : { "media.autoplay.default": 0, "media.autoplay.block-webaudio": false }),
      },
    });
  } catch (error) {
    sound.close();
    throw error;
  }
  return {
    native: browser,
    async newPage(viewport) {
      const page = await browser.newPage();
      await page.setViewport(viewport);
      const nativeErrors = [];
      page.on("pageerror", (error) => nativeErrors.push(error.message));
      return {
        nativeErrors,
        native: page,
        goto: (url) => page.goto(url),
        evaluate: (expression) => page.evaluate(expression),
        type: (text) => page.keyboard.type(text),
        async press(chord) {
          const { modifiers, key } = splitChord(chord);
          for (const modifier of modifiers) await page.keyboard.down(modifier);
          await page.keyboard.press(key);
          for (const modifier of modifiers.reverse()) await page.keyboard.up(modifier);
        },
        click: (selector) => page.click(selector),
        setViewportSize: (size) => page.setViewport(size),
        screenshot: async () => Buffer.from(await page.screenshot()),
        close: () => page.close(),
      };
    },
    async close() {
      try {
        await browser.close();
      } finally {
        sound.close();
      }
    },
  };
}

async function launchWebKit({ gestureForSound, glCompositing }) {
  const { Builder, By, Key } = await import("selenium-webdriver");
  const ended = [];
  const endAll = () => {
    for (const close of ended.reverse()) close();
  };
  let driver;
  try {
    const display = await startDisplay();
    ended.push(display.close);
    const port = await freePort();
    const server = await startServerProgram([commandPath("WebKitWebDriver"), `--port=${port}`], port, {
      DISPLAY: display.display,
      ...(glCompositing ? {} : { WEBKIT_DISABLE_COMPOSITING_MODE: "1" }),
    });
    ended.push(server.close);
    const request = new Builder()
      .usingServer(`http://127.0.0.1:${port}`)
      .withCapabilities({
        browserName: "MiniBrowser",
        "webkitgtk:browserOptions": {
          binary: miniBrowserPath(),
          args: ["--automation", `--autoplay-policy=${gestureForSound ? "deny" : "allow"}`],
        },
      })
      .build();
    driver = await withTimeLimit(request.getSession().then(() => request), kSessionTimeoutMs,
      "WebKitWebDriver's session request");
    await driver.manage().setTimeouts({ script: kScriptTimeoutMs, pageLoad: kScriptTimeoutMs });
  } catch (error) {
    endAll();
    throw error;
  }

  const kKeys = {
    Enter: Key.ENTER, Backspace: Key.BACK_SPACE, Escape: Key.ESCAPE, Tab: Key.TAB,
    Control: Key.CONTROL, Alt: Key.ALT, Shift: Key.SHIFT,
    ...Object.fromEntries(Array.from({ length: 12 }, (_, i) => [`F${i + 1}`, Key[`F${i + 1}`]])),
  };
  const keyOf = (name) => kKeys[name] ?? name;

  // The window's size for a viewport: the window's frame is what the two
  // differ by.
  async function setViewportSize({ width, height }) {
    const window = driver.manage().window();
    await window.setRect({ width, height });
    for (let attempt = 0; attempt < 3; ++attempt) {
      const inner = await driver.executeScript("return [window.innerWidth, window.innerHeight];");
      if (inner[0] === width && inner[1] === height) return;
      const outer = await window.getRect();
      await window.setRect({ width: outer.width + width - inner[0], height: outer.height + height - inner[1] });
    }
  }

  // MiniBrowser's one window serves each page in turn: a new page replaces
  // the one before.
  return {
    native: driver,
    async newPage(viewport) {
      await setViewportSize(viewport);
      return {
        nativeErrors: [],
        native: driver,
        goto: (url) => driver.get(url),
        async evaluate(expression) {
          const result = await driver.executeAsyncScript(`
            const done = arguments[arguments.length - 1];
            Promise.resolve().then(() => (${expression})).then(
              (value) => done(value === undefined ? { undefined: true } : { value }),
              (error) => done({ error: String(error && error.stack || error) }));`);
          if (result.error) throw new Error(result.error);
          return result.undefined ? undefined : result.value;
        },
        type: (text) => driver.actions().sendKeys(text).perform(),
        async press(chord) {
          const { modifiers, key } = splitChord(chord);
          let actions = driver.actions();
          for (const modifier of modifiers) actions = actions.keyDown(keyOf(modifier));
          actions = actions.keyDown(keyOf(key)).keyUp(keyOf(key));
          for (const modifier of [...modifiers].reverse()) actions = actions.keyUp(keyOf(modifier));
          await actions.perform();
        },
        click: async (selector) => (await driver.findElement(By.css(selector))).click(),
        setViewportSize,
        screenshot: async () => Buffer.from(await driver.takeScreenshot(), "base64"),
        close: () => driver.get("about:blank"),
      };
    },
    async close() {
      try {
        await withTimeLimit(driver.quit(), kSessionTimeoutMs, "WebKitWebDriver's quit");
      } finally {
        endAll();
      }
    },
  };
}

const kLaunchers = { chromium: launchChromium, firefox: launchFirefox, webkit: launchWebKit };

export function launch(engine, options = {}) {
  const launcher = kLaunchers[engine];
  if (!launcher) throw new Error(`no engine "${engine}": one of ${kEngines.join(", ")}`);
  return launcher({ gestureForSound: false, glCompositing: true, ...options });
}
