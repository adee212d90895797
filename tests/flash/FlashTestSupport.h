// The flash tests' expectation of the receive log (Recv.txt): its text for the bytes
// the unit echoed in one transfer.
#pragma once

#include <cstdio>
#include <string>

#include "support/Bytes.h"

// The receive log's text for `bytes` logged in one transfer.
inline std::string LogText(const Bytes& bytes) {
    std::string text = "<00000> ";
    char piece[32];
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const unsigned c = static_cast<unsigned>(i + 1);
        if (c % 16)
            std::snprintf(piece, sizeof piece, "%02x ", bytes[i]);
        else
            std::snprintf(piece, sizeof piece, "%02x\n<%05x> ", bytes[i], c);
        text += piece;
    }
    return text;
}
