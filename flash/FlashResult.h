// How a flash command ended, for callers that report it (the command line's exit
// status and its own closing lines). The user has already been told by the
// system's messages, except where noted.
#pragma once

enum class FlashResult {
    None,            // no flash command has run
    ImageBusy,       // another Vennix holds this directory's image; nothing was touched
    EmptyImage,      // tmp.bin is empty: nothing was sent (no message of the system)
    NoImage,         // tmp.bin unreadable or malformed, or Recv.txt not made
    PortFailed,      // the port could not be opened
    HandshakeFailed, // no exact "ACK" (or the user ended the handshake)
    TransferFailed,  // time-out, feedback error, log failure, end packet not sent whole
    LastEchoMissing, // time-out at 99 percent or more: no message of the system
    Stopped,         // the user confirmed STOP
    Completed,       // "Transmittance completed!"
};
