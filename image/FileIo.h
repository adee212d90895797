// File access for the document: the S2 file's text (mapped, or read whole from a
// pipe or device) and the image files, written so that neither a failed write nor
// a power cut ever leaves a half-written or empty file in place. Every failure is
// raised as FileError inside a file operation; the document catches it around the
// whole operation and tells the user. LoadImage reads tmp.bin with InputFile.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "image/ImageSink.h"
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
    // True for a regular file (which can be mapped).
    bool IsRegular() const { return m_regular; }
    int Fd() const { return m_fd.Get(); }

  private:
    UniqueFd m_fd;
    std::int64_t m_size = 0;
    bool m_regular = false;
};

// The whole text of an S2 file, held for as long as the records that view it. A
// regular file is mapped; its pages may leave memory behind a pass over the text
// (Release) and come back from the page cache when touched again, so a large file
// costs little resident memory. Anything else is read into memory, up to the first
// line the reader would stop at.
class InputText {
  public:
    InputText() = default;
    explicit InputText(std::string text);
    // Maps or reads `path`; throws FileError.
    static InputText Open(const std::string& path);
    ~InputText();
    InputText(InputText&& other) noexcept;
    InputText& operator=(InputText&& other) noexcept;
    InputText(const InputText&) = delete;
    InputText& operator=(const InputText&) = delete;

    std::string_view Text() const { return {m_data, m_size}; }

    // A pass over the text in ascending order has left everything before `upTo`:
    // those pages may go. Cheap to call often; pointers outside the text are ignored.
    void Release(const char* upTo) {
        const auto at = reinterpret_cast<std::uintptr_t>(upTo);
        const auto released = reinterpret_cast<std::uintptr_t>(m_released);
        if (m_mapped && at >= released + kReleaseStep &&
            at <= reinterpret_cast<std::uintptr_t>(m_data) + m_size)
            ReleaseBefore(upTo);
    }
    // Starts a new pass from the beginning; ends one by letting every page go.
    void BeginPass() { m_released = m_data + std::min(m_size / 2, kResidentHead); }
    void EndPass();

  private:
    static constexpr std::size_t kReleaseStep = 4 * 1024 * 1024;
    // The first half of the text (up to this much) stays: the next pass begins
    // there and need not fetch it again.
    static constexpr std::size_t kResidentHead = 24 * 1024 * 1024;
    void ReleaseBefore(const char* upTo);
    void Unmap();

    std::string m_owned; // the text when it was not mapped
    const char* m_data = nullptr;
    std::size_t m_size = 0;
    bool m_mapped = false;
    const char* m_released = nullptr;
};

// A new version of a file, written beside it as a file without a name (or under a
// hidden temporary name where the file system cannot do that) and put in its place
// by Commit() after it reached the disk. Until then the earlier file stays whole;
// an interrupted or failed write leaves no trace, and a ReplacingFile destroyed
// without Commit() removes what it made. Temporary files that an earlier process
// left when it was killed are removed when the next one is made.
class ReplacingFile : public ImageSink {
  public:
    // Creates the new file in the directory of `path`; throws FileError.
    explicit ReplacingFile(std::string path);
    ~ReplacingFile() override;

    // Writes out what is buffered, flushes the file to the disk, puts it in place of
    // the earlier one and flushes the directory. Throws FileError.
    void Commit();

  private:
    void Drain(std::size_t n) override;
    void WriteAll(const char* data, std::size_t n);
    void CreateNamed();
    // Gives the unnamed file the temporary name (renamed right after).
    void LinkTemp();

    std::string m_path;
    std::string m_dir;      // the directory of m_path, "." for a plain name
    std::string m_tempPath; // named temporary file, while it exists
    bool m_unnamed = false;
    UniqueFd m_fd;
    std::vector<char> m_buffer;
};

// Tells whether `path` can be opened for reading. Returns 0 when it can, else the
// errno that says why not (EISDIR for a directory).
int CheckReadable(const std::string& path);
