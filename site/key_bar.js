// The keys a soft keyboard lacks, as a bar of buttons the page shows on a
// touch screen (page.css). Each button sends the bytes the widget sends for
// the real key, so the program's key decoder reads them as that key.

const kEsc = "\x1b";

// The keys the programs read beyond letters: the break (Ctrl+C, as the
// widget sends it), the editing keys, then the function keys.
const kEditingKeys = [
  { label: "Ctrl+Break", bytes: "\x03" },
  { label: "Esc", bytes: kEsc },
  { label: "Tab", bytes: "\t" },
  { label: "Backspace", bytes: "\x7f" },
  { label: "Enter", bytes: "\r" },
];
const kFunctionKeys = [
  { label: "F1", bytes: `${kEsc}OP` },
  { label: "F2", bytes: `${kEsc}OQ` },
  { label: "F3", bytes: `${kEsc}OR` },
  { label: "F4", bytes: `${kEsc}OS` },
  { label: "F5", bytes: `${kEsc}[15~` },
  { label: "F6", bytes: `${kEsc}[17~` },
  { label: "F7", bytes: `${kEsc}[18~` },
  { label: "F8", bytes: `${kEsc}[19~` },
  { label: "F9", bytes: `${kEsc}[20~` },
  { label: "F10", bytes: `${kEsc}[21~` },
  { label: "F11", bytes: `${kEsc}[23~` },
  { label: "F12", bytes: `${kEsc}[24~` },
];

function keyButton({ label, bytes }, send) {
  const button = document.createElement("button");
  button.type = "button";
  button.textContent = label;
  // A tap leaves the focus where it was (no mouse events follow the press):
  // with the grid focused the soft keyboard stays up, without it it stays down.
  button.addEventListener("pointerdown", (event) => event.preventDefault());
  button.addEventListener("click", () => send(bytes));
  return button;
}

function keyGroup(className, keys, send) {
  const group = document.createElement("div");
  group.className = className;
  group.append(...keys.map((key) => keyButton(key, send)));
  return group;
}

// The bar, `send` called with each tapped key's bytes.
export function createKeyBar(send) {
  const bar = document.createElement("div");
  bar.id = "keys";
  bar.setAttribute("role", "toolbar");
  bar.setAttribute("aria-label", "Keys");
  bar.append(keyGroup("editing", kEditingKeys, send), keyGroup("function", kFunctionKeys, send));
  return bar;
}
