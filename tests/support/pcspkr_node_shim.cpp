// Preloaded into a program under test (LD_PRELOAD): the pcspkr input
// device's node, which this machine may not have, is the path in
// PCSPKR_NODE, a FIFO whose reader sees the tone events the program writes.
// Every other glob goes to the C library.

#include <dlfcn.h>
#include <glob.h>

#include <cstdlib>
#include <cstring>

extern "C" int glob(const char* pattern, int flags, int (*onError)(const char*, int),
                    glob_t* found) {
  const char* node = std::getenv("PCSPKR_NODE");
  if (node != nullptr && std::strstr(pattern, "pcspkr") != nullptr) {
    // As glob fills it, so that globfree frees it.
    found->gl_pathc = 1;
    found->gl_offs = 0;
    found->gl_pathv = static_cast<char**>(std::calloc(2, sizeof(char*)));
    found->gl_pathv[0] = strdup(node);
    return 0;
  }
  using Glob = int (*)(const char*, int, int (*)(const char*, int), glob_t*);
  static const auto next = reinterpret_cast<Glob>(dlsym(RTLD_NEXT, "glob"));
  return next(pattern, flags, onError, found);
}
