// Temporary directories for tests that write files. TempDir makes a fresh one with
// mkdtemp under the system's temporary directory and removes it, with all it holds,
// when it goes. TempCwd also makes it the current directory for its life, for code
// that writes fixed names (tmp.bin, Recv.txt) where it runs. Declare a fixture's
// TempCwd before members that may still write files when they are destroyed.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>

class TempDir {
  public:
    // Throws when no directory can be made: the test then fails at its start.
    TempDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "vennix-test-XXXXXX");
        if (!::mkdtemp(pattern.data()))
            throw std::runtime_error("mkdtemp failed for " + pattern);
        m_path = pattern;
    }
    ~TempDir() {
        // A test may have taken the write permission away; give it back to remove.
        std::error_code ec;
        std::filesystem::permissions(m_path, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ec);
        std::filesystem::remove_all(m_path, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& Path() const { return m_path; }
    // The path of `name` inside the directory.
    std::string operator/(const std::string& name) const { return (m_path / name).string(); }

  private:
    std::filesystem::path m_path;
};

class TempCwd {
  public:
    TempCwd() : m_previous(std::filesystem::current_path()) {
        std::filesystem::current_path(m_dir.Path());
    }
    ~TempCwd() {
        std::error_code ec;
        std::filesystem::current_path(m_previous, ec);
    }
    TempCwd(const TempCwd&) = delete;
    TempCwd& operator=(const TempCwd&) = delete;

    const std::filesystem::path& Path() const { return m_dir.Path(); }
    std::string operator/(const std::string& name) const { return m_dir / name; }

  private:
    std::filesystem::path m_previous;
    TempDir m_dir;
};
