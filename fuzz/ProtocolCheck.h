// The check behind the protocol fuzz target, shared with the test that replays its
// corpus: the view's flash commands (handshake and transfer) on the virtual clock
// against a unit whose answers, echoes, corruptions, delays, silences and extra
// bytes come from the input, as do the images in tmp.bin, the user's STOP and
// Escape presses and answers, and the time each message box stays open. Several
// commands run on one view per input, so that what one run leaves is met by the
// next. Writes tmp.bin and Recv.txt in the current directory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Runs the commands `data` describes and checks, for every dialog run, that it
// ended exactly once; for every transfer, that nothing reached the port after its
// end, that it wrote the image's packets in order and nothing else, with at most 3
// retransmissions, that "Transmittance completed!" came only after the echo of
// every packet matched and the end packet was written whole, that Recv.txt holds
// exactly the bytes read from the port, and that the image was released. Returns
// "" when all holds, else what went wrong.
std::string CheckProtocolInput(const std::uint8_t* data, std::size_t size);
