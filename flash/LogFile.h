// The file behind the receive log (Recv.txt): created anew for every transfer and
// written piece by piece by CTransferDlg's WriteLog. Writes are not buffered, so a
// file error shows at the piece it belongs to, and close reports its own error.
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

// Creates `path` (emptying an existing file) for reading and writing; null when it
// cannot be created. Text goes out unchanged: LF is this platform's line end.
std::unique_ptr<LogFile> CreateLogFile(const char* path);
