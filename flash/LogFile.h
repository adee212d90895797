// The file behind the receive log (Recv.txt): created anew for every transfer and
// written piece by piece by CTransferDlg's WriteLog. Writes are not buffered, so a
// file error shows at the piece it belongs to; close flushes the file to the disk
// and reports its own error. The flash commands ask beforehand whether it can be made.
// The transfer dialog creates it through a virtual hook that tests replace.
#pragma once

#include <memory>
#include <string_view>

class LogFile {
  public:
    virtual ~LogFile() = default;
    // Writes all of `text`; false on a file error.
    virtual bool Write(std::string_view text) = 0;
    // Closes the file; false on a file error. Later calls do nothing and succeed.
    virtual bool Close() = 0;
};

inline constexpr const char* kLogFileName = "Recv.txt";
inline constexpr const char* kLogBuildFailedMessage = "Fail to build Recv.txt file!";

// True when `path` could be created (or opened for writing) by CreateLogFile. Leaves
// the file system as it was: an existing file keeps its content, a new one is removed.
bool LogFileCanBeCreated(const char* path);

// Creates `path` (emptying an existing file) for reading and writing; null when it
// cannot be created. Text goes out unchanged: LF is this platform's line end.
std::unique_ptr<LogFile> CreateLogFile(const char* path);
