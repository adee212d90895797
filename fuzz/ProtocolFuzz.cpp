// libFuzzer target: the handshake and the transfer engine, driven through the
// view's flash commands on the virtual clock against a unit that answers as the
// input says (ProtocolCheck). It writes tmp.bin and Recv.txt in the current
// directory: run it from a scratch directory (scripts/fuzz does).
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz/ProtocolCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string problem = CheckProtocolInput(data, size);
    if (!problem.empty()) {
        std::fprintf(stderr, "protocol check failed: %s\n", problem.c_str());
        std::abort();
    }
    return 0;
}
