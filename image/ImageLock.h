// One Vennix at a time works on a directory's packet image: tmp.txt, tmp.bin and
// the receive log Recv.txt. Without this, a second command could rewrite tmp.bin
// between another's handshake and its transfer and the unit would get the wrong
// firmware. The open sequence (CVennixDoc::OnOpenDocument), the view's flash
// commands and vennix-cli take the lock; it is an advisory flock on the file
// tmp.lock beside tmp.bin, released when its holder ends, however it ends.
// Used on the user-interface thread only.
#pragma once

#include "platform/UniqueFd.h"

inline constexpr const char* kImageLockName = "tmp.lock";
inline constexpr const char* kImageBusyMessage =
    "Another Vennix is using this directory (tmp.bin, tmp.txt, Recv.txt).\n"
    "Nothing was changed. Try again when it has finished.";

class ImageLock {
  public:
    ImageLock() = default;
    ~ImageLock() { Release(); }
    ImageLock(const ImageLock&) = delete;
    ImageLock& operator=(const ImageLock&) = delete;

    // Takes the lock of the current directory's image. Returns true when this
    // process now holds it: taken here, or held already by an outer lock of this
    // process (locks nest), or a directory where no lock file can be made (nobody
    // can rewrite its image either; the file steps report their own errors).
    // Returns false, having shown kImageBusyMessage (MB_ICONSTOP), when another
    // process holds it.
    bool Acquire();
    // Lets go of what Acquire took; also done by the destructor.
    void Release();

  private:
    bool m_held = false;
    UniqueFd m_own; // only for a lock on another directory than the process's
};
