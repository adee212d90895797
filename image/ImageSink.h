// Where the image writers put tmp.txt and tmp.bin: a buffer that the writers fill
// in place, drained into a file (ReplacingFile) or kept in memory (MemorySink, for
// the fuzz target and tests). The document's writers are its only callers.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

class ImageSink {
  public:
    virtual ~ImageSink() = default;
    ImageSink(const ImageSink&) = delete;
    ImageSink& operator=(const ImageSink&) = delete;

    // Room for at least `n` bytes (n at most kMaxRoom) at the end of what was
    // written; Advance(k) then takes the first k of them. May throw FileError.
    char* Room(std::size_t n) {
        if (static_cast<std::size_t>(m_end - m_pos) < n)
            Drain(n);
        return m_pos;
    }
    void Advance(std::size_t n) { m_pos += n; }
    void Write(const char* data, std::size_t n) {
        if (n <= kMaxRoom) {
            // Most pieces are a record's few dozen characters: copied inline, 16 at a
            // time, instead of a library call each.
            char* out = Room(n);
            std::size_t i = 0;
            for (; i + 16 <= n; i += 16)
                std::memcpy(out + i, data + i, 16);
            if (i < n)
                std::memcpy(out + i, data + i, n - i);
            Advance(n);
            return;
        }
        while (n > 0) {
            const std::size_t k = n < kMaxRoom ? n : kMaxRoom;
            std::memcpy(Room(k), data, k);
            Advance(k);
            data += k;
            n -= k;
        }
    }
    void Write(std::string_view text) { Write(text.data(), text.size()); }

    static constexpr std::size_t kMaxRoom = 64 * 1024;

  protected:
    ImageSink() = default;
    // Makes room for at least `n` bytes: sets m_pos and m_end anew.
    virtual void Drain(std::size_t n) = 0;

    char* m_begin = nullptr;
    char* m_pos = nullptr;
    char* m_end = nullptr;
};

// An image file kept in memory.
class MemorySink : public ImageSink {
  public:
    MemorySink() = default;
    // What was written so far.
    std::string_view Text() const { return {m_text.data(), Used()}; }
    // Forgets what was written and keeps the memory for the next image.
    void Clear() { m_pos = m_begin; }

  private:
    std::size_t Used() const { return static_cast<std::size_t>(m_pos - m_begin); }
    void Drain(std::size_t n) override {
        const std::size_t used = Used();
        m_text.resize(std::max(2 * m_text.size(), used + n + 4096));
        m_begin = m_text.data();
        m_pos = m_begin + used;
        m_end = m_begin + m_text.size();
    }

    std::string m_text;
};
