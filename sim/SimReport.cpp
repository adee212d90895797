/*
 * Writes the report's lines to the stream given at construction, flushing after each, and formats
 * byte strings, hex dumps and 24-bit addresses for the texts.
 */
#include "sim/SimReport.h"

#include <cstdio>

void SimReport::Note(const std::string& text) {
    m_out << text << '\n';
    m_out.flush();
}

void SimReport::Event(double now, const std::string& text) {
    char stamp[32];
    // Width 9 with 3 decimals: 1.234 s becomes "[    1.234] "; longer times widen the field rather
    // than being cut.
    std::snprintf(stamp, sizeof stamp, "[%9.3f] ", now);
    m_out << stamp << text << '\n';
    m_out.flush();
}

void SimReport::Violation(double now, const std::string& text) {
    ++m_violations;
    Event(now, "VIOLATION: " + text);
}

std::string QuoteBytes(const std::string& bytes) {
    std::string s = "\"";
    for (const char c : bytes) {
        const auto u = static_cast<unsigned char>(c);
        switch (c) {
        case '\r':
            s += "\\r";
            break;
        case '\n':
            s += "\\n";
            break;
        case '"':
            s += "\\\"";
            break;
        case '\\':
            s += "\\\\";
            break;
        default:
            // Other control bytes and bytes from 0x7F up become \xNN, e.g. byte 0x1B gives \x1B.
            if (u < 0x20 || u >= 0x7F) {
                char esc[8];
                std::snprintf(esc, sizeof esc, "\\x%02X", u);
                s += esc;
            } else {
                s += c;
            }
        }
    }
    return s + "\"";
}

std::string HexBytes(const std::uint8_t* data, std::size_t n, std::size_t max) {
    std::string s;
    char hex[4];
    for (std::size_t i = 0; i < n && i < max; ++i) {
        // n = 20 with max 16 prints 16 pairs, then " ..." below.
        std::snprintf(hex, sizeof hex, i ? " %02X" : "%02X", data[i]);
        s += hex;
    }
    if (n > max)
        s += " ...";
    return s;
}

std::string Address24(std::uint32_t address) {
    char text[8];
    // Only the low 24 bits are printed: 0x1008000 gives "008000".
    std::snprintf(text, sizeof text, "%06X", address & 0xFFFFFFu);
    return text;
}
