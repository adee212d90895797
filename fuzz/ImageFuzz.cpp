// libFuzzer target: the S2 reader, the image builder and both image writers, fed
// with arbitrary file contents. It writes its input and the image files in the
// current directory: run it from a scratch directory (scripts/fuzz does).
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz/ImageCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string problem = CheckImageInput(data, size);
    if (!problem.empty()) {
        std::fprintf(stderr, "image check failed: %s\n", problem.c_str());
        std::abort();
    }
    return 0;
}
