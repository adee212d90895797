// libFuzzer target: the S2 reader, the image builder and both image writers, fed
// with arbitrary file contents. Runs in a private temporary directory, where the
// image files are written.
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "fuzz/ImageCheck.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    char dir[] = "/tmp/vennix-fuzz-XXXXXX";
    if (!::mkdtemp(dir) || ::chdir(dir) != 0) {
        std::perror("vennix image fuzz: temporary directory");
        std::abort();
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string problem = CheckImageInput(data, size);
    if (!problem.empty()) {
        std::fprintf(stderr, "image check failed: %s\n", problem.c_str());
        std::abort();
    }
    return 0;
}
