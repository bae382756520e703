// effects_demo's script on the Windows console device, with every
// WriteConsoleOutputW call of the program counted on its way to the
// console: at the end, writes "calls CALLS cells CELLS" to the file named by
// its argument.

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <fstream>

#include "console/windows/run_on_windows_console.h"
#include "effects_demo/effects_demo.h"

namespace {

using WriteOutput = BOOL(WINAPI*)(HANDLE, const CHAR_INFO*, COORD, COORD, PSMALL_RECT);

// Set by CountWrites before the import is redirected; the counter forwards through it.
WriteOutput realWriteOutput = nullptr;
unsigned long long calls = 0;
unsigned long long cells = 0;

// Counts first and forwards after, so calls that fail are counted too. The region must be read
// before the call, since the console writes the area actually used back into it. Its edges are
// inclusive: 0 to 79 by 0 to 24 makes 80 * 25 = 2000 cells.
BOOL WINAPI CountedWriteOutput(HANDLE output, const CHAR_INFO* buffer, COORD size, COORD from,
                               PSMALL_RECT region) {
  ++calls;
  if (region) {
    cells += static_cast<unsigned long long>(region->Right - region->Left + 1) *
             static_cast<unsigned long long>(region->Bottom - region->Top + 1);
  }
  return realWriteOutput(output, buffer, size, from, region);
}

// Points the program's import of WriteConsoleOutputW at the counter.
bool CountWrites() {
  HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
  // This address is both the target to forward to and the value searched for in the import tables.
  realWriteOutput = reinterpret_cast<WriteOutput>(
      reinterpret_cast<void*>(GetProcAddress(kernel, "WriteConsoleOutputW")));
  auto* base = reinterpret_cast<unsigned char*>(GetModuleHandleW(nullptr));
  const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
  const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
  const IMAGE_DATA_DIRECTORY& imports =
      nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
  bool patched = false;
  // The descriptors end at one with a zero Name, and each address table ends at a zero Function.
  for (auto* entry = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress);
       entry->Name != 0; ++entry) {
    for (auto* thunk = reinterpret_cast<IMAGE_THUNK_DATA*>(base + entry->FirstThunk);
         thunk->u1.Function != 0; ++thunk) {
      if (thunk->u1.Function != reinterpret_cast<ULONG_PTR>(realWriteOutput)) continue;
      DWORD old = 0;
      // The table may be read-only, so it is made writable for the store and then given its old
      // protection back.
      VirtualProtect(&thunk->u1.Function, sizeof thunk->u1.Function, PAGE_READWRITE, &old);
      thunk->u1.Function = reinterpret_cast<ULONG_PTR>(&CountedWriteOutput);
      VirtualProtect(&thunk->u1.Function, sizeof thunk->u1.Function, old, &old);
      patched = true;
    }
  }
  return patched;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: write_probe OUTPUT_FILE\n");
    return 2;
  }
  // Must come before the run, or the first drawing would go uncounted.
  if (!CountWrites()) return 3;
  const int exitCode = console::RunOnWindowsConsole(effects_demo::Run);
  std::ofstream out(argv[1], std::ios::binary);
  out << "calls " << calls << " cells " << cells << "\n";
  return out ? exitCode : 1;
}
