#include "image/LoadImage.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <limits>

#include "platform/MessageBox.h"
#include "platform/UniqueFd.h"

namespace {
// Reads the whole regular file at `path` into `image`; false on any failure, with its
// reason in `why`. A FIFO, a device or a directory has no length to trust: a failure,
// never an empty image.
bool ReadWholeFile(const std::string& path, ImageBuffer& image, std::int32_t& length,
                   std::string& why) {
    UniqueFd fd;
    do
        fd.Reset(
            ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK)); // a FIFO must not hang us
    while (!fd.Valid() && errno == EINTR);
    struct stat st {};
    if (!fd.Valid() || ::fstat(fd.Get(), &st) != 0) {
        why = path + ": " + std::strerror(errno);
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        why = path + ": not a regular file";
        return false;
    }
    if (st.st_size > std::numeric_limits<std::int32_t>::max()) {
        why = path + ": too large for a packet image";
        return false;
    }
    length = static_cast<std::int32_t>(st.st_size);
    if (length == 0)
        return true;
    const auto size = static_cast<std::size_t>(length);
    image = std::make_unique_for_overwrite<std::uint8_t[]>(size);
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::read(fd.Get(), image.get() + done, size - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) { // an error, or a file cut short while we read it
            why = path +
                  (n < 0 ? ": " + std::string(std::strerror(errno)) : ": cut short while read");
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}
} // namespace

std::int32_t LoadImage(const std::string& path, ImageBuffer& image, bool* failed) {
    image.reset();
    std::int32_t length = 0;
    std::string why;
    const bool ok = ReadWholeFile(path, image, length, why);
    if (failed)
        *failed = !ok;
    if (!ok) {
        image.reset();
        AfxMessageBox("Read BIN file data error!", MB_OK, why);
        return 0;
    }
    return length;
}
