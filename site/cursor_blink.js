// The cursor's blink, driven by a timer of the page. The widget blinks its
// cursor with a CSS animation, which has the browser run its rendering
// pipeline at every display frame for as long as the cursor shows: a tenth
// of a processor or more while the program only waits for a key. Here the
// widget's holder takes a class twice a second, and page.css hides a
// blinking cursor while it has it; nothing is drawn in between.

const kPhaseMs = 500;
const kHiddenClass = "cursor-blinked-off";

// Blinks the cursor of the widget in `holder`: shown for half a second,
// hidden for half a second, and shown anew whenever the widget redraws (a
// key typed, the cursor moved), as the widget's own blink does.
export function blinkCursor(holder, terminal) {
  let timer = null;
  const showFor = (hidden) => {
    holder.classList.toggle(kHiddenClass, hidden);
    timer = setTimeout(() => showFor(!hidden), kPhaseMs);
  };
  terminal.onRender(() => {
    clearTimeout(timer);
    showFor(false);
  });
  showFor(false);
}
