// An ALSA PCM plugin whose open faults, on whatever thread opens it: a
// stand-in for a crash inside a sound library. Selected by an ALSA
// configuration such as
//   pcm_type.faulting { lib "/path/libfaulting_pcm_plugin.so" }
//   pcm.!default { type faulting fault "segv" }
// where `fault` is segv, bus, fpe, ill, trap or sys; each is raised the way
// the kernel raises it for a real fault, not sent.

#include <alsa/asoundlib.h>
#include <alsa/pcm_external.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <stddef.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstring>

namespace {

void DereferenceNull() {
  volatile int* nowhere = nullptr;
  *nowhere = 1;
}

// Reading a mapped page past the end of its file.
void ReadPastAFilesEnd() {
  const int fd = memfd_create("faulting-pcm", 0);
  auto* page = static_cast<volatile char*>(mmap(nullptr, 4096, PROT_READ, MAP_SHARED, fd, 0));
  [[maybe_unused]] const char byte = page[0];
}

// Both operands unknown to the compiler, so it divides for real.
void DivideByZero() {
  volatile int numerator = 7;
  volatile int zero = 0;
  volatile int quotient = numerator / zero;
  (void)quotient;
}

void IllegalInstruction() { __builtin_trap(); }

void Breakpoint() { asm volatile("int3"); }

// A filter that refuses getppid with SIGSYS, on this thread only.
void RefusedSystemCall() {
  sock_filter rules[] = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_getppid, 0, 1),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_TRAP),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
  };
  sock_fprog program{static_cast<unsigned short>(sizeof rules / sizeof rules[0]), rules};
  prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0);
  prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program);
  syscall(SYS_getppid);
}

struct Fault {
  const char* name;
  void (*raise)();
};
constexpr Fault kFaults[] = {
    {"segv", DereferenceNull},   {"bus", ReadPastAFilesEnd}, {"fpe", DivideByZero},
    {"ill", IllegalInstruction}, {"trap", Breakpoint},       {"sys", RefusedSystemCall},
};

const char* FaultNamed(snd_config_t* conf) {
  snd_config_iterator_t i;
  snd_config_iterator_t next;
  snd_config_for_each(i, next, conf) {
    snd_config_t* entry = snd_config_iterator_entry(i);
    const char* id = nullptr;
    const char* value = nullptr;
    if (snd_config_get_id(entry, &id) == 0 && std::strcmp(id, "fault") == 0 &&
        snd_config_get_string(entry, &value) == 0) {
      return value;
    }
  }
  return "segv";
}

}  // namespace

extern "C" {

SND_PCM_PLUGIN_DEFINE_FUNC(faulting) {
  (void)pcmp, (void)name, (void)root, (void)stream, (void)mode;
  const char* wanted = FaultNamed(conf);
  for (const Fault& fault : kFaults) {
    if (std::strcmp(fault.name, wanted) == 0) fault.raise();
  }
  return -ENODEV;
}

SND_PCM_PLUGIN_SYMBOL(faulting)
}
