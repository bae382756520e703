// The README's pictures of the browser edition: each program in headless
// Chromium, photographed. Needs the site built (tools/build_site.sh) and the
// expected_screens tool, whose screens the pictures wait for.
//   SITE_DIR=build-web/site EXPECTED_SCREENS=build-gcc/tests/expected_screens \
//     node tools/make_web_pictures.mjs [OUT_DIR]

import { writeFileSync } from "node:fs";
import { expectedScreens, exitCode, openProgram, startBrowser, waitForScreen } from "../tests/web/browser.mjs";

const out = process.argv[2] ?? "docs";
const session = await startBrowser();
try {
  const timer = await openProgram(session, "typing_timer");
  await timer.setViewportSize({ width: 960, height: 560 });
  await waitForScreen(timer, expectedScreens("typing_timer", "field", ""));
  await timer.type("Ala ma psa");
  await timer.press("Enter");
  await exitCode(timer);
  writeFileSync(`${out}/web_typing_timer.png`, await timer.screenshot());

  const effects = await openProgram(session, "effects_demo");
  await effects.setViewportSize({ width: 960, height: 560 });
  const screens = expectedScreens("effects_demo", "\r\r");
  await waitForScreen(effects, screens.firstPrompt);
  await effects.press("Enter");
  await waitForScreen(effects, screens.finalPrompt);
  writeFileSync(`${out}/web_effects_demo.png`, await effects.screenshot());
} finally {
  await session.close();
}
console.log(`${out}/web_typing_timer.png, ${out}/web_effects_demo.png`);
