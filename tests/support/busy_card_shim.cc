// A sound card's capture device as the kernel gives it, for a program started with this library
// in LD_PRELOAD: the file named by VX_BUSY_CARD (the input file of the test's ALSA devices of one
// modelled card) is opened by one open at a time; an open while another holds it fails with
// EBUSY, as a second open of a card's capture device does. An open takes a few milliseconds, as
// a card's does.
#undef _FORTIFY_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace {

pthread_mutex_t gLock = PTHREAD_MUTEX_INITIALIZER;
int gHolder = -1;  // the descriptor that holds the card; -1: free

using OpenFn = int (*)(const char*, int, ...);
using CloseFn = int (*)(int);

OpenFn Next(const char* name) { return reinterpret_cast<OpenFn>(dlsym(RTLD_NEXT, name)); }

bool IsCard(const char* path) {
  const char* card = std::getenv("VX_BUSY_CARD");
  return card && *card && path && std::strcmp(path, card) == 0;
}

int OpenCard(const char* name, const char* path, int flags, mode_t mode) {
  const OpenFn next = Next(name);
  if (!next) {
    errno = ENOSYS;
    return -1;
  }
  if (!IsCard(path)) return next(path, flags, mode);
  pthread_mutex_lock(&gLock);
  if (gHolder >= 0) {
    pthread_mutex_unlock(&gLock);
    errno = EBUSY;
    return -1;
  }
  const int fd = next(path, flags, mode);
  if (fd >= 0) gHolder = fd;
  pthread_mutex_unlock(&gLock);
  const timespec opening{0, 3'000'000};
  nanosleep(&opening, nullptr);
  return fd;
}

mode_t ModeOf(int flags, va_list ap) {
  return (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE ? static_cast<mode_t>(va_arg(ap, int)) : 0;
}

}  // namespace

extern "C" {

int open(const char* path, int flags, ...) {
  va_list ap;
  va_start(ap, flags);
  const mode_t mode = ModeOf(flags, ap);
  va_end(ap);
  return OpenCard("open", path, flags, mode);
}

int open64(const char* path, int flags, ...) {
  va_list ap;
  va_start(ap, flags);
  const mode_t mode = ModeOf(flags, ap);
  va_end(ap);
  return OpenCard("open64", path, flags, mode);
}

int close(int fd) {
  static const CloseFn next = reinterpret_cast<CloseFn>(dlsym(RTLD_NEXT, "close"));
  pthread_mutex_lock(&gLock);
  if (fd >= 0 && fd == gHolder) gHolder = -1;
  pthread_mutex_unlock(&gLock);
  return next ? next(fd) : (errno = ENOSYS, -1);
}

}  // extern "C"
