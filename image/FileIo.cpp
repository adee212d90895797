#include "image/FileIo.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

namespace {
constexpr std::size_t kWriteBufferSize = 256 * 1024;

int OpenForReading(const std::string& path, std::int64_t* size) {
    int fd;
    do
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK); // a FIFO must not hang us
    while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return -errno;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        const int error = S_ISDIR(st.st_mode) ? EISDIR : errno;
        ::close(fd);
        return -error;
    }
    if (size)
        *size = S_ISREG(st.st_mode) ? static_cast<std::int64_t>(st.st_size) : 0;
    return fd;
}

std::string TempNameFor(const std::string& path, unsigned attempt) {
    static std::atomic<unsigned> s_counter{0};
    const auto slash = path.find_last_of('/');
    const std::string dir = slash == std::string::npos ? "" : path.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    return dir + "." + base + "." + std::to_string(::getpid()) + "-" + std::to_string(s_counter++) +
           "-" + std::to_string(attempt) + ".new";
}
} // namespace

int CheckReadable(const std::string& path) {
    const int fd = OpenForReading(path, nullptr);
    if (fd < 0)
        return -fd;
    ::close(fd);
    return 0;
}

InputFile::InputFile(const std::string& path) {
    const int fd = OpenForReading(path, &m_size);
    if (fd < 0)
        throw FileError("cannot open " + path, -fd);
    m_fd.Reset(fd);
}

std::size_t InputFile::Read(char* dst, std::size_t max) {
    for (;;) {
        const ssize_t n = ::read(m_fd.Get(), dst, max);
        if (n >= 0)
            return static_cast<std::size_t>(n);
        if (errno != EINTR)
            throw FileError("read error", errno);
    }
}

ReplacingFile::ReplacingFile(std::string path) : m_path(std::move(path)) {
    for (unsigned attempt = 0; attempt < 100; ++attempt) {
        m_tempPath = TempNameFor(m_path, attempt);
        const int fd = ::open(m_tempPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            m_fd.Reset(fd);
            m_buffer.resize(kWriteBufferSize);
            return;
        }
        if (errno != EEXIST && errno != EINTR)
            break;
    }
    const int error = errno;
    m_tempPath.clear();
    throw FileError("cannot create a file beside " + m_path, error);
}

ReplacingFile::~ReplacingFile() {
    if (!m_tempPath.empty()) {
        m_fd.Reset();
        ::unlink(m_tempPath.c_str());
    }
}

void ReplacingFile::WriteAll(const char* data, std::size_t n) {
    while (n > 0) {
        const ssize_t w = ::write(m_fd.Get(), data, n);
        if (w < 0) {
            if (errno == EINTR)
                continue;
            throw FileError("write error", errno);
        }
        if (w == 0)
            throw FileError("write error", ENOSPC);
        data += w;
        n -= static_cast<std::size_t>(w);
    }
}

void ReplacingFile::Flush() {
    WriteAll(m_buffer.data(), m_used);
    m_used = 0;
}

void ReplacingFile::Write(const void* data, std::size_t n) {
    if (n == 0)
        return;
    const char* p = static_cast<const char*>(data);
    if (m_used + n > m_buffer.size()) {
        Flush();
        if (n >= m_buffer.size()) {
            WriteAll(p, n);
            return;
        }
    }
    std::memcpy(m_buffer.data() + m_used, p, n);
    m_used += n;
}

void ReplacingFile::Commit() {
    Flush();
    if (m_fd.Reset() != 0)
        throw FileError("close error", errno);
    if (::rename(m_tempPath.c_str(), m_path.c_str()) != 0)
        throw FileError("cannot rename to " + m_path, errno);
    m_tempPath.clear();
}
