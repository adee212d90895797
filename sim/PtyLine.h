// The simulated unit's end of the serial line: a pseudo-terminal pair whose slave
// side the host opens like a serial device. The master stays open for the whole run;
// the simulator also keeps a descriptor on the slave (never read) so that the host
// may close and re-open the line without the master seeing a hang-up. It watches the
// slave's device node for the host's opens and closes; when the host's last
// descriptor closes it clears the exclusive-use flag the host may have set, as the
// last close of a real port would. Used by SimRunner.
#pragma once

#include <string>
#include <vector>

#include "platform/UniqueFd.h"

class PtyLine {
  public:
    PtyLine() = default;
    ~PtyLine();
    PtyLine(const PtyLine&) = delete;
    PtyLine& operator=(const PtyLine&) = delete;

    // Makes the pair (raw 8-bit line, 9600 baud until the host sets it) and, when
    // `linkPath` is not empty, a symbolic link to the slave there. Returns false with
    // a reason in `error`.
    bool Open(const std::string& linkPath, std::string& error);

    const std::string& SlavePath() const { return m_slavePath; }
    int Master() const { return m_master.Get(); }
    // Readable when the host has opened or closed the line; -1 if not watched.
    int WatchFd() const { return m_watch.Get(); }

    // Reads the watch events. Returns the host's opens and closes in the order they
    // happened; clears the exclusive-use flag when no host descriptor is left open.
    enum class HostEvent { Opened, Closed };
    std::vector<HostEvent> ReadHostActivity();

    // The baud rate the host has set on the line, 0 when it is not a standard one.
    long LineBaud() const;

    // Takes the unit off the line: closes the master and the slave, so the host sees
    // a hang-up. The link stays until destruction.
    void Drop();

    // Also watches the host's reads, counted by HostReads (for a drop that must come
    // after the host has read what was sent). False when the line is not watched.
    bool WatchReads();
    int HostReads() const { return m_hostReads; }
    // Bytes sent to the host that it has not read yet.
    int UnreadByHost() const;

  private:
    UniqueFd m_master;
    UniqueFd m_slave;
    UniqueFd m_watch;
    std::string m_slavePath;
    std::string m_linkPath; // made by us; removed if it still points at the slave
    int m_hostOpen = 0;
    int m_hostReads = 0;
};
