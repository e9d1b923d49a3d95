#include "platform/data_folder/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

int OpenRegularFile(const std::string& path, int flags, unsigned mode) {
  // Truncation waits until the file is known to be regular: O_TRUNC on a
  // device may mean something to its driver.
  const bool truncate = (flags & O_TRUNC) != 0;
  const int fd = open(path.c_str(), (flags & ~O_TRUNC) | O_NONBLOCK | O_NOCTTY | O_CLOEXEC,
                      static_cast<mode_t>(mode));
  if (fd < 0) return -1;
  struct stat info{};
  const int status = fcntl(fd, F_GETFL);
  const bool usable = fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && status != -1 &&
                      fcntl(fd, F_SETFL, status & ~O_NONBLOCK) == 0 &&
                      (!truncate || ftruncate(fd, 0) == 0);
  if (!usable) {
    close(fd);
    return -1;
  }
  return fd;
}
