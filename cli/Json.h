// A JSON string literal for the `--json` output of vennix-cli's report commands
// (`ports`, `check`), which compose their objects by hand; nothing here reads JSON.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

// `text` in double quotes, with quotes, backslashes and control characters escaped.
// Bytes from 0x80 up pass as they are (device names and file contents are UTF-8
// or plain ASCII).
inline std::string JsonQuote(std::string_view text) {
    std::string out = "\"";
    for (const char c : text) {
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (static_cast<unsigned char>(c) < 0x20) {
                char escaped[8];
                std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(c));
                out += escaped;
            } else {
                out += c;
            }
        }
    }
    return out + "\"";
}
