#include "flash/LogFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/UniqueFd.h"

namespace {

class PosixLogFile : public LogFile {
  public:
    explicit PosixLogFile(UniqueFd fd) : m_fd(std::move(fd)) {}

    bool Write(std::string_view text) override {
        if (!m_fd.Valid())
            return false;
        while (!text.empty()) {
            const ssize_t n = ::write(m_fd.Get(), text.data(), text.size());
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return false;
            text.remove_prefix(static_cast<std::size_t>(n));
        }
        return true;
    }

    bool Close() override {
        if (!m_fd.Valid())
            return true;
        // The log is the record of what the unit echoed: on the disk before we say
        // it is closed. Files that cannot be synced (a pipe, a terminal) need not be.
        const bool synced = ::fsync(m_fd.Get()) == 0 || errno == EINVAL || errno == EROFS;
        return m_fd.Reset() == 0 && synced;
    }

  private:
    UniqueFd m_fd;
};

} // namespace

bool LogFileCanBeCreated(const char* path) {
    // O_NONBLOCK: a FIFO without a reader must not hang the check.
    constexpr int kFlags = O_RDWR | O_CLOEXEC | O_NONBLOCK;
    UniqueFd created(::open(path, kFlags | O_CREAT | O_EXCL, 0666));
    if (created.Valid()) {
        ::unlink(path);
        return true;
    }
    return errno == EEXIST && UniqueFd(::open(path, kFlags)).Valid();
}

std::unique_ptr<LogFile> CreateLogFile(const char* path) {
    UniqueFd fd(::open(path, O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
    if (!fd.Valid())
        return nullptr;
    return std::make_unique<PosixLogFile>(std::move(fd));
}
