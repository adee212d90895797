// libFuzzer target: the S2 reader, the image builder and both image writers, fed
// with arbitrary file contents in memory (the image files go to buffers), checked
// against a plain model of the rules (ImageCheck).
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
