// How a flash command ended, for callers that report it (the command line's exit
// status). The user has already been told by the system's messages.
#pragma once

enum class FlashResult {
    None,            // no flash command has run
    PortFailed,      // the port could not be opened
    HandshakeFailed, // no exact "ACK" (or the user ended the handshake)
    NoImage,         // tmp.bin empty, unreadable or malformed, or Recv.txt not made
    TransferFailed,  // time-out, feedback error, log failure
    Stopped,         // the user confirmed STOP
    Completed,       // "Transmittance completed!"
};
