// The README's pictures of the browser edition: each program in the engine
// BROWSER_ENGINE names (Chromium unless it names another), photographed,
// each picture named by program and engine. Needs the site built
// (tools/build_site.sh) and the expected_screens tool, whose screens the
// pictures wait for. Firefox needs the browser tests' PulseAudio, WebKit a
// display (both as ./test.sh web gives them).
//   SITE_DIR=build-web/site EXPECTED_SCREENS=build-gcc/tests/expected_screens \
//     [BROWSER_ENGINE=firefox] node tools/make_web_pictures.mjs [OUT_DIR]

import { writeFileSync } from "node:fs";
import { expectedScreens, exitCode, openProgram, startBrowser, waitForScreen } from "../tests/web/browser.mjs";

const out = process.argv[2] ?? "docs";
const session = await startBrowser();
const pictureOf = (program) => `${out}/web_${program}_${session.engine}.png`;
try {
  const timer = await openProgram(session, "typing_timer");
  await timer.setViewportSize({ width: 960, height: 560 });
  await waitForScreen(timer, expectedScreens("typing_timer", "field", ""));
  await timer.type("Ala ma psa");
  await timer.press("Enter");
  await exitCode(timer);
  writeFileSync(pictureOf("typing_timer"), await timer.screenshot());

  const effects = await openProgram(session, "effects_demo");
  await effects.setViewportSize({ width: 960, height: 560 });
  const screens = expectedScreens("effects_demo", "\r\r");
  await waitForScreen(effects, screens.firstPrompt);
  await effects.press("Enter");
  await waitForScreen(effects, screens.finalPrompt);
  writeFileSync(pictureOf("effects_demo"), await effects.screenshot());
} finally {
  await session.close();
}
console.log(`${pictureOf("typing_timer")}, ${pictureOf("effects_demo")}`);
