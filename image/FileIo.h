// File access for the document: reading the S2 file in chunks and writing the image
// files so that a failed write never leaves a half-written file in place. Every
// failure is raised as FileError inside a file operation; the document catches it
// around the whole operation and tells the user.
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/UniqueFd.h"

class FileError : public std::runtime_error {
  public:
    FileError(const std::string& what, int error) : std::runtime_error(what), m_nError(error) {}
    int m_nError; // errno of the failed call (0 when there was none)
};

// A file opened for reading.
class InputFile {
  public:
    // Opens `path`; throws FileError when it cannot be opened or is a directory.
    explicit InputFile(const std::string& path);
    // Reads up to `max` bytes into `dst`; returns 0 at the end of the file. Throws FileError.
    std::size_t Read(char* dst, std::size_t max);
    // The size the file had when it was opened.
    std::int64_t Size() const { return m_size; }

  private:
    UniqueFd m_fd;
    std::int64_t m_size = 0;
};

// A new version of a file, written beside it under a temporary name and renamed over
// it by Commit(). Until then the earlier file stays whole; a ReplacingFile destroyed
// without Commit() removes its temporary file.
class ReplacingFile {
  public:
    // Creates the temporary file in the directory of `path`; throws FileError.
    explicit ReplacingFile(std::string path);
    ~ReplacingFile();
    ReplacingFile(const ReplacingFile&) = delete;
    ReplacingFile& operator=(const ReplacingFile&) = delete;

    // Buffered writes; throw FileError.
    void Write(const void* data, std::size_t n);
    void Write(const std::string& text) { Write(text.data(), text.size()); }
    // Writes out what is buffered, closes the file and renames it to the final name.
    void Commit();

  private:
    void Flush();
    void WriteAll(const char* data, std::size_t n);

    std::string m_path;
    std::string m_tempPath;
    UniqueFd m_fd;
    std::vector<char> m_buffer;
    std::size_t m_used = 0;
};

// Tells whether `path` can be opened for reading. Returns 0 when it can, else the
// errno that says why not (EISDIR for a directory).
int CheckReadable(const std::string& path);
