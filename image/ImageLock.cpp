#include "image/ImageLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <cerrno>

#include "platform/MessageBox.h"

namespace {
// The lock this process holds, shared by nested ImageLock objects: a second flock
// on a new descriptor of the same file would refuse this process itself.
struct HeldLock {
    UniqueFd fd;
    dev_t dev = 0;
    ino_t ino = 0;
    int depth = 0;
};

HeldLock& Held() {
    static HeldLock s_held;
    return s_held;
}
} // namespace

bool ImageLock::Acquire() {
    if (m_held)
        return true;
    UniqueFd fd;
    do
        fd.Reset(::open(kImageLockName, O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0666));
    while (!fd.Valid() && errno == EINTR);
    if (!fd.Valid() && errno == EACCES) // another user's lock file locks as well read-only
        fd.Reset(::open(kImageLockName, O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    struct stat st {};
    if (!fd.Valid() || ::fstat(fd.Get(), &st) != 0)
        return true; // nothing in this directory can be written; see the header
    HeldLock& held = Held();
    if (held.depth > 0 && held.dev == st.st_dev && held.ino == st.st_ino) {
        ++held.depth;
        m_held = true;
        return true;
    }
    int rc;
    do
        rc = ::flock(fd.Get(), LOCK_EX | LOCK_NB);
    while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        if (errno != EWOULDBLOCK)
            return true; // a file system without locks: as without a lock file
        AfxMessageBox(kImageBusyMessage, MB_ICONSTOP);
        return false;
    }
    m_held = true;
    if (held.depth > 0) { // another directory than the outer lock's: a lock of its own
        m_own = std::move(fd);
        return true;
    }
    held.fd = std::move(fd);
    held.dev = st.st_dev;
    held.ino = st.st_ino;
    held.depth = 1;
    return true;
}

void ImageLock::Release() {
    if (!m_held)
        return;
    m_held = false;
    if (m_own.Valid()) {
        m_own.Reset();
        return;
    }
    HeldLock& held = Held();
    if (--held.depth == 0)
        held.fd.Reset();
}
