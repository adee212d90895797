// The simulator's report: what the unit saw, one event a line, stamped with the
// seconds since the simulator started. Lines go out as they happen (flushed), so a
// technician can watch the report while a transfer runs and a killed simulator still
// leaves what it saw.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>

class SimReport {
  public:
    explicit SimReport(std::ostream& out) : m_out(out) {}

    // A line without a time stamp (the report's heading).
    void Note(const std::string& text);
    // "[    t.ttt] text"; `now` is seconds since start.
    void Event(double now, const std::string& text);
    // An event that begins "VIOLATION: " and is counted.
    void Violation(double now, const std::string& text);
    int Violations() const { return m_violations; }

  private:
    std::ostream& m_out;
    int m_violations = 0;
};

// Helpers for report texts.
// The bytes as C-style escaped text between double quotes, e.g. "ACK\r\n".
std::string QuoteBytes(const std::string& bytes);
// Up to `max` bytes as hexadecimal pairs separated by blanks, then "..." if cut.
std::string HexBytes(const std::uint8_t* data, std::size_t n, std::size_t max = 16);
// A 24-bit address as six hexadecimal digits.
std::string Address24(std::uint32_t address);
