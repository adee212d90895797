/*
 * Opens the S2 file for reading, either mapped when it is a regular file or read from a pipe or
 * device only up to where the reader would stop. While a pass over mapped text moves forward, the
 * pages behind it are given back. ReplacingFile buffers the new image in an unnamed O_TMPFILE file
 * in the target's directory, or in an exclusively created hidden temporary name when the file
 * system cannot do that. Commit drains the buffer, flushes the file, names it if needed, renames
 * it with signals blocked, closes it and flushes the directory, in that order. Temporary files
 * left by dead processes are removed whenever a new ReplacingFile is made.
 */
#include "image/FileIo.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <tuple>
#include <utility>

#include "image/S2Record.h"

namespace {
constexpr std::size_t kWriteBufferSize = 1024 * 1024;
constexpr std::size_t kReadChunk = 256 * 1024;
constexpr const char* kTempSuffix = ".new";

// Returns the open descriptor, or the negated errno on failure; a directory gives -EISDIR.
int OpenForReading(const std::string& path, struct stat* st) {
    int fd;
    do
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK); // a FIFO must not hang us
    while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return -errno;
    // Both a failed fstat and a directory close the descriptor before returning, so no descriptor
    // leaks on an error.
    if (::fstat(fd, st) != 0 || S_ISDIR(st->st_mode)) {
        const int error = S_ISDIR(st->st_mode) ? EISDIR : errno;
        ::close(fd);
        return -error;
    }
    return fd;
}

// Splits `path` into its directory ("." for a plain name) and its last part.
std::pair<std::string, std::string> SplitPath(const std::string& path) {
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return {".", path};
    // For example "d/x.bin" gives {"d", "x.bin"}, "/x.bin" gives {"/", "x.bin"}, and "x.bin" gives
    // {".", "x.bin"}.
    return {slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1)};
}

// ".tmp.bin." : every temporary name of tmp.bin begins so, then "<pid>-".
std::string TempPrefix(const std::string& base) {
    return "." + base + ".";
}

std::string TempNameFor(const std::string& dir, const std::string& base, unsigned attempt) {
    // The counter keeps names distinct across calls and threads within one process, and the pid
    // keeps them distinct across processes, giving for example
    // "d/.x.bin.<pid>-<counter>-<attempt>.new".
    static std::atomic<unsigned> s_counter{0};
    return dir + "/" + TempPrefix(base) + std::to_string(::getpid()) + "-" +
           std::to_string(s_counter++) + "-" + std::to_string(attempt) + kTempSuffix;
}

// Removes the temporary files of `base` in `dir` whose process is gone (killed
// between naming and renaming, or by a power cut). Those of living processes stay:
// another run may be writing in the same directory.
void RemoveStaleTemps(const std::string& dir, const std::string& base) {
    DIR* d = ::opendir(dir.c_str());
    if (!d)
        return;
    const std::string prefix = TempPrefix(base);
    while (const dirent* e = ::readdir(d)) {
        const std::string_view name = e->d_name;
        if (!name.starts_with(prefix) || !name.ends_with(kTempSuffix))
            continue;
        // `rest` begins with the pid digits. A name with no digits, no '-' after them, a
        // non-positive pid or this process's own pid is skipped.
        const std::string rest(name.substr(prefix.size()));
        char* end = nullptr;
        const long pid = std::strtol(rest.c_str(), &end, 10);
        if (end == rest.c_str() || *end != '-' || pid <= 0 || pid == ::getpid())
            continue;
        // Signal 0 only probes whether the pid exists. A pid that exists under another user fails
        // with EPERM instead of ESRCH, so its file stays.
        if (::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH)
            ::unlinkat(::dirfd(d), e->d_name, 0);
    }
    ::closedir(d);
}

// Holds back the signals that end a process while a file goes from its temporary
// name to its own, so that an interrupt cannot fall between the two.
class BlockedSignals {
  public:
    BlockedSignals() {
        sigset_t set;
        sigemptyset(&set);
        for (int s : {SIGINT, SIGTERM, SIGHUP, SIGQUIT})
            sigaddset(&set, s);
        // m_ok records whether the mask was changed, so the destructor restores the saved mask
        // only in that case.
        m_ok = ::pthread_sigmask(SIG_BLOCK, &set, &m_saved) == 0;
    }
    ~BlockedSignals() {
        if (m_ok)
            ::pthread_sigmask(SIG_SETMASK, &m_saved, nullptr);
    }
    BlockedSignals(const BlockedSignals&) = delete;
    BlockedSignals& operator=(const BlockedSignals&) = delete;

  private:
    sigset_t m_saved{};
    bool m_ok = false;
};

bool IsRecordStart(char a, char b) {
    return a == 'S' && (b == '0' || b == '2');
}

// Reads a pipe or device up to its end, or up to the first line at which the
// reader would stop: one that is not an S0 or S2 record, or one that is too long.
// Either way the text ends within a few KiB of that line's start.
std::string ReadStream(InputFile& file) {
    std::string text;
    // lineStart is the start of the first line not yet seen whole. Complete lines are stepped over
    // after each read, and only the unfinished tail is waited on.
    std::size_t lineStart = 0;
    for (;;) {
        const std::size_t old = text.size();
        text.resize(old + kReadChunk);
        const std::size_t n = file.Read(text.data() + old, kReadChunk);
        text.resize(old + n);
        if (n == 0)
            return text;
        for (;;) {
            // Two characters are enough to judge a line; a line that starts with anything other
            // than S0 or S2 ends the read, with the text kept so far.
            if (text.size() - lineStart >= 2 &&
                !IsRecordStart(text[lineStart], text[lineStart + 1]))
                return text;
            const std::size_t nl = text.find('\n', lineStart);
            if (nl == std::string::npos) {
                // An unfinished line longer than kMaxS2LineLength + 1 characters ends the read
                // without waiting for its newline, so that one endless line cannot take up
                // unbounded memory.
                if (text.size() - lineStart > kMaxS2LineLength + 1)
                    return text;
                break;
            }
            lineStart = nl + 1;
        }
    }
}
} // namespace

// Returns a positive errno, because OpenForReading hands back its negation.
int CheckReadable(const std::string& path) {
    struct stat st {};
    const int fd = OpenForReading(path, &st);
    if (fd < 0)
        return -fd;
    ::close(fd);
    return 0;
}

InputFile::InputFile(const std::string& path) {
    struct stat st {};
    const int fd = OpenForReading(path, &st);
    if (fd < 0)
        throw FileError("cannot open " + path, -fd);
    m_fd.Reset(fd);
    m_regular = S_ISREG(st.st_mode);
    // Only a regular file reports a size; for a pipe or device the size is 0.
    m_size = m_regular ? static_cast<std::int64_t>(st.st_size) : 0;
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

InputText::InputText(std::string text) : m_owned(std::move(text)) {
    m_data = m_owned.data();
    m_size = m_owned.size();
    m_released = m_data;
}

InputText InputText::Open(const std::string& path) {
    InputFile file(path);
    // An empty regular file is not mapped, since a zero-length mmap fails; it goes through
    // ReadStream and ends up as an empty text.
    if (file.IsRegular() && file.Size() > 0) {
        const auto size = static_cast<std::size_t>(file.Size());
        // The mapping stays valid after `file` closes its descriptor on return.
        void* p = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, file.Fd(), 0);
        if (p != MAP_FAILED) {
            InputText text;
            text.m_data = static_cast<const char*>(p);
            text.m_size = size;
            text.m_mapped = true;
            text.m_released = text.m_data;
            return text;
        }
    }
    return InputText(ReadStream(file)); // also a file system that cannot map
}

InputText::~InputText() {
    Unmap();
}

InputText::InputText(InputText&& other) noexcept {
    *this = std::move(other);
}

InputText& InputText::operator=(InputText&& other) noexcept {
    if (this == &other)
        return *this;
    Unmap();
    // This is read before other.m_mapped is cleared. For owned text, m_data must point into this
    // object's m_owned after the move, not into the moved-from string.
    const bool owned = !other.m_mapped;
    m_owned = std::move(other.m_owned);
    m_mapped = std::exchange(other.m_mapped, false);
    m_data = owned ? m_owned.data() : other.m_data;
    m_size = std::exchange(other.m_size, 0);
    m_released = m_data;
    // The source is left unmapped and empty, so its destructor unmaps nothing.
    other.m_data = other.m_released = nullptr;
    return *this;
}

void InputText::Unmap() {
    if (m_mapped)
        ::munmap(const_cast<char*>(m_data), m_size);
    m_mapped = false;
}

void InputText::ReleaseBefore(const char* upTo) {
    if (!m_mapped)
        return;
    const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    // Both ends are rounded down to page boundaries, so the page that holds upTo stays. For
    // example, with 4096-byte pages, m_released at 0x10100 and upTo at 0x15010 release 0x10000 to
    // 0x15000, which is five pages. A private read-only mapping fetches dropped pages from the
    // file again when they are touched.
    const auto from = reinterpret_cast<std::uintptr_t>(m_released) & ~(page - 1);
    const auto to = reinterpret_cast<std::uintptr_t>(upTo) & ~(page - 1);
    if (to > from)
        ::madvise(reinterpret_cast<void*>(from), to - from, MADV_DONTNEED);
    m_released = upTo;
}

void InputText::EndPass() {
    ReleaseBefore(m_data + m_size);
    BeginPass();
}

ReplacingFile::ReplacingFile(std::string path) : m_path(std::move(path)) {
    std::string base;
    std::tie(m_dir, base) = SplitPath(m_path);
    // Stale files are removed before a new temporary is made, so a retry after a kill does not
    // pile up files.
    RemoveStaleTemps(m_dir, base);
    int fd;
    do
        fd = ::open(m_dir.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    while (fd < 0 && errno == EINTR);
    if (fd >= 0) {
        m_fd.Reset(fd);
        m_unnamed = true;
    } else {
        CreateNamed(); // a file system without unnamed files; throws what stops both
    }
    m_buffer.resize(kWriteBufferSize);
    // The sink's write window spans the whole buffer; Drain empties it.
    m_begin = m_pos = m_buffer.data();
    m_end = m_begin + m_buffer.size();
}

void ReplacingFile::CreateNamed() {
    const std::string base = SplitPath(m_path).second;
    for (unsigned attempt = 0; attempt < 100; ++attempt) {
        const std::string temp = TempNameFor(m_dir, base, attempt);
        // O_EXCL never opens an existing file. EEXIST or EINTR moves on to the next name, and any
        // other error stops and is thrown with its errno.
        const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            m_fd.Reset(fd);
            m_tempPath = temp;
            return;
        }
        if (errno != EEXIST && errno != EINTR)
            break;
    }
    throw FileError("cannot create a file beside " + m_path, errno);
}

ReplacingFile::~ReplacingFile() {
    // The descriptor is closed first. An unnamed file vanishes when it is closed; a named
    // temporary that was not committed is unlinked.
    m_fd.Reset();
    if (!m_tempPath.empty())
        ::unlink(m_tempPath.c_str());
}

void ReplacingFile::WriteAll(const char* data, std::size_t n) {
    while (n > 0) {
        const ssize_t w = ::write(m_fd.Get(), data, n);
        if (w < 0) {
            if (errno == EINTR)
                continue;
            throw FileError("write error", errno);
        }
        // A write that makes no progress is reported as ENOSPC, so the loop cannot spin forever.
        if (w == 0)
            throw FileError("write error", ENOSPC);
        data += w;
        n -= static_cast<std::size_t>(w);
    }
}

// The argument is ignored: every buffered byte is written and the window starts over.
void ReplacingFile::Drain(std::size_t) {
    WriteAll(m_begin, static_cast<std::size_t>(m_pos - m_begin));
    m_pos = m_begin;
}

void ReplacingFile::LinkTemp() {
    const std::string base = SplitPath(m_path).second;
    const std::string fdPath = "/proc/self/fd/" + std::to_string(m_fd.Get());
    for (unsigned attempt = 0; attempt < 100; ++attempt) {
        const std::string temp = TempNameFor(m_dir, base, attempt);
        // AT_EMPTY_PATH needs a privilege; /proc needs /proc: try both.
        if (::linkat(m_fd.Get(), "", AT_FDCWD, temp.c_str(), AT_EMPTY_PATH) == 0 ||
            ::linkat(AT_FDCWD, fdPath.c_str(), AT_FDCWD, temp.c_str(), AT_SYMLINK_FOLLOW) == 0) {
            m_tempPath = temp;
            return;
        }
        // Only a name collision tries the next attempt; errno here comes from the /proc linkat.
        if (errno != EEXIST)
            break;
    }
    throw FileError("cannot name the new " + m_path, errno);
}

void ReplacingFile::Commit() {
    Drain(0);
    // The data reaches the disk before the rename, so the new name never points to unflushed
    // contents.
    if (::fsync(m_fd.Get()) != 0)
        throw FileError("cannot flush " + m_path, errno);
    {
        BlockedSignals quiet;
        if (m_unnamed)
            LinkTemp();
        if (::rename(m_tempPath.c_str(), m_path.c_str()) != 0)
            throw FileError("cannot rename to " + m_path, errno);
        // Cleared so that the destructor does not unlink the file that now stands under m_path.
        m_tempPath.clear();
    }
    if (m_fd.Reset() != 0)
        throw FileError("close error", errno);
    // The rename itself must reach the disk too, or a power cut may undo it.
    UniqueFd dir(::open(m_dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    // EINVAL is accepted, for a directory that cannot be flushed this way.
    if (!dir.Valid() || (::fsync(dir.Get()) != 0 && errno != EINVAL))
        throw FileError("cannot flush the directory of " + m_path, errno);
}
