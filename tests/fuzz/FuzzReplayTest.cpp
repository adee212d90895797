// Replays the fuzz targets' corpora through their checks, so that builds without
// libFuzzer (and every sanitizer build) run them too.
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fuzz/ImageCheck.h"
#include "fuzz/ProtocolCheck.h"
#include "support/Files.h"
#include "support/TempDir.h"

namespace {
std::vector<std::filesystem::path> Corpus(const char* name) {
    const std::filesystem::path dir = std::filesystem::path(VENNIX_SOURCE_DIR) / "fuzz" / name;
    std::vector<std::filesystem::path> inputs;
    for (const auto& e : std::filesystem::directory_iterator(dir))
        inputs.push_back(e.path());
    std::sort(inputs.begin(), inputs.end());
    return inputs;
}

template <class Check> void Replay(const char* corpus, Check check) {
    const auto inputs = Corpus(corpus);
    ASSERT_FALSE(inputs.empty());
    TempCwd cwd; // the protocol check writes tmp.bin and Recv.txt
    for (const auto& input : inputs) {
        const std::string data = ReadFile(input);
        EXPECT_EQ(check(reinterpret_cast<const std::uint8_t*>(data.data()), data.size()), "")
            << input.filename();
    }
}
} // namespace

TEST(FuzzReplayTest, ImageCorpus) {
    Replay("corpus", CheckImageInput);
}

TEST(FuzzReplayTest, ProtocolCorpus) {
    Replay("corpus-protocol", CheckProtocolInput);
}
