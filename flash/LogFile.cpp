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

    bool Close() override { return m_fd.Reset() == 0; }

  private:
    UniqueFd m_fd;
};

} // namespace

std::unique_ptr<LogFile> CreateLogFile(const char* path) {
    UniqueFd fd(::open(path, O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
    if (!fd.Valid())
        return nullptr;
    return std::make_unique<PosixLogFile>(std::move(fd));
}
