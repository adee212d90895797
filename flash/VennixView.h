// The view: controller of a flash run. For now it holds what the handshake and
// transfer dialogs reach through it: the serial port and the packet image loaded
// for a transfer. The flash commands, link settings and the dialogs as members
// grow on it; the dialogs receive it through SetView before every run.
#pragma once

#include <cstdint>
#include <string>

#include "image/LoadImage.h"
#include "serial/PortIo.h"

class CVennixView {
  public:
    CVennixView() = default;
    CVennixView(const CVennixView&) = delete;
    CVennixView& operator=(const CVennixView&) = delete;

    // Reads the whole packet image file at `path` into m_pImage (replacing what it
    // held) and returns its length; 0 for an empty file, and 0 after a read error,
    // for which it has shown "Read BIN file data error!".
    std::int32_t LoadImage(const std::string& path);

    // The port the flash run talks through. Set with SetPort before a run.
    PortDevice& Port();
    // Puts `port` (not owned) behind Port(): a scripted unit in tests.
    void SetPort(PortDevice* port) { m_pPort = port; }

    // The image read by the last LoadImage, or null; the transfer releases it at
    // the end of every run.
    ImageBuffer m_pImage;

  private:
    PortDevice* m_pPort = nullptr;
};
