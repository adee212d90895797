/*
 * Provides the pseudo-terminal that stands in for the unit's serial port. Open makes the master
 * and slave, sets the slave raw at 9600 baud, starts an inotify watch on the slave's device node
 * and may place a symbolic link to it. The caller polls Master() and WatchFd(), calls
 * ReadHostActivity when the watch is readable and asks LineBaud for the host's rate. WatchReads
 * widens the same watch to count reads, and Drop closes the descriptors while the link remains
 * until destruction.
 */
#include "sim/PtyLine.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>
#include <vector>

namespace {

std::string Why(const char* what) {
    return std::string(what) + ": " + std::strerror(errno);
}

struct SpeedEntry {
    speed_t code;
    long baud;
};

// The termios speed codes are not the rates themselves; this table turns a code into its rate for
// LineBaud, and a code not listed reads as 0.
const SpeedEntry kSpeeds[] = {
    {B50, 50},       {B75, 75},         {B110, 110},       {B134, 134},       {B150, 150},
    {B200, 200},     {B300, 300},       {B600, 600},       {B1200, 1200},     {B1800, 1800},
    {B2400, 2400},   {B4800, 4800},     {B9600, 9600},     {B19200, 19200},   {B38400, 38400},
    {B57600, 57600}, {B115200, 115200}, {B230400, 230400}, {B460800, 460800}, {B921600, 921600},
};

} // namespace

PtyLine::~PtyLine() {
    if (m_linkPath.empty())
        return;
    // Remove the link only if it is still ours: another simulator may have taken
    // the name since.
    std::vector<char> target(m_slavePath.size() + 2);
    const ssize_t n = ::readlink(m_linkPath.c_str(), target.data(), target.size());
    if (n >= 0 && std::string(target.data(), static_cast<std::size_t>(n)) == m_slavePath)
        ::unlink(m_linkPath.c_str());
}

bool PtyLine::Open(const std::string& linkPath, std::string& error) {
    auto fail = [&error](std::string why) {
        error = std::move(why);
        return false;
    };
    m_master.Reset(::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK));
    if (!m_master.Valid())
        return fail(Why("cannot open a pseudo-terminal"));
    char name[128];
    if (::grantpt(m_master.Get()) != 0 || ::unlockpt(m_master.Get()) != 0 ||
        ::ptsname_r(m_master.Get(), name, sizeof name) != 0)
        return fail(Why("cannot unlock the pseudo-terminal"));
    m_slavePath = name;
    m_slave.Reset(::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK));
    if (!m_slave.Valid())
        return fail(Why(("cannot open " + m_slavePath).c_str()));

    // A raw line from the start: with the default settings the terminal would echo
    // our own answers back to us and translate line ends before the host sets it up.
    termios tio{};
    if (::tcgetattr(m_slave.Get(), &tio) != 0)
        return fail(Why("cannot read the line settings"));
    ::cfmakeraw(&tio);
    tio.c_cflag |= CLOCAL | CREAD;
    ::cfsetispeed(&tio, B9600);
    ::cfsetospeed(&tio, B9600);
    if (::tcsetattr(m_slave.Get(), TCSANOW, &tio) != 0)
        return fail(Why("cannot set the line raw"));

    // Host activity is only reported and used for the exclusive-use flag; a
    // simulator without it still works.
    m_watch.Reset(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
    // Added after the simulator's own open of the slave, so that open is never reported; if adding
    // fails the line simply runs unwatched.
    if (m_watch.Valid() &&
        ::inotify_add_watch(m_watch.Get(), name, IN_OPEN | IN_CLOSE_WRITE | IN_CLOSE_NOWRITE) < 0)
        m_watch.Reset();

    if (!linkPath.empty()) {
        struct stat st {};
        if (::lstat(linkPath.c_str(), &st) == 0 && !S_ISLNK(st.st_mode))
            return fail(linkPath + " exists and is not a symbolic link; not replaced");
        // Make the link under a temporary name and rename it over, so the name
        // always points at a line.
        const std::string temp = linkPath + ".new" + std::to_string(::getpid());
        ::unlink(temp.c_str());
        if (::symlink(name, temp.c_str()) != 0)
            return fail(Why(("cannot make the link " + linkPath).c_str()));
        // rename puts the new link over an existing one in a single step; the error text is built
        // before unlink so it reports rename's errno.
        if (::rename(temp.c_str(), linkPath.c_str()) != 0) {
            error = Why(("cannot make the link " + linkPath).c_str());
            ::unlink(temp.c_str());
            return false;
        }
        // Set only on success, so the destructor never removes a link this object did not make.
        m_linkPath = linkPath;
    }
    return true;
}

std::vector<PtyLine::HostEvent> PtyLine::ReadHostActivity() {
    std::vector<HostEvent> events;
    if (!m_watch.Valid())
        return events;
    alignas(inotify_event) char buf[4096];
    for (;;) {
        const ssize_t n = ::read(m_watch.Get(), buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        // Each record is a header plus len name bytes; one record may carry several flags, so each
        // flag is tested on its own.
        for (const char* p = buf; p < buf + n;) {
            const auto* event = reinterpret_cast<const inotify_event*>(p);
            if (event->mask & IN_ACCESS)
                ++m_hostReads;
            if (event->mask & IN_OPEN) {
                events.push_back(HostEvent::Opened);
                ++m_hostOpen;
            }
            if (event->mask & (IN_CLOSE_WRITE | IN_CLOSE_NOWRITE)) {
                events.push_back(HostEvent::Closed);
                m_hostOpen = std::max(0, m_hostOpen - 1);
            }
            p += sizeof(inotify_event) + event->len;
        }
    }
    // Runs only when something happened and no host descriptor remains: after Opened, Opened,
    // Closed, Closed the count is 0 again and TIOCNXCL lifts any exclusive mode the host set.
    if (!events.empty() && m_hostOpen == 0 && m_slave.Valid())
        ::ioctl(m_slave.Get(), TIOCNXCL);
    return events;
}

long PtyLine::LineBaud() const {
    termios tio{};
    if (!m_slave.Valid() || ::tcgetattr(m_slave.Get(), &tio) != 0)
        return 0;
    const speed_t code = ::cfgetospeed(&tio);
    for (const SpeedEntry& s : kSpeeds)
        if (s.code == code)
            return s.baud;
    return 0;
}

bool PtyLine::WatchReads() {
    // Adding a watch for the same path again replaces its mask, here adding IN_ACCESS so
    // ReadHostActivity counts each host read.
    return m_watch.Valid() &&
           ::inotify_add_watch(m_watch.Get(), m_slavePath.c_str(),
                               IN_OPEN | IN_CLOSE_WRITE | IN_CLOSE_NOWRITE | IN_ACCESS) >= 0;
}

int PtyLine::UnreadByHost() const {
    int n = 0;
    // FIONREAD on the slave counts the bytes written to the master that still wait in the slave's
    // input queue; a failure reads as 0.
    if (!m_slave.Valid() || ::ioctl(m_slave.Get(), FIONREAD, &n) != 0)
        return 0;
    return n;
}

void PtyLine::Drop() {
    m_watch.Reset();
    m_master.Reset();
    m_slave.Reset();
}
