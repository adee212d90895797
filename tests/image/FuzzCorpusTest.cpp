// Replays the fuzz target's seed corpus through the same check, so that builds
// without libFuzzer run it too.
#include <gtest/gtest.h>

#include "ImageTestUtil.h"
#include "fuzz/ImageCheck.h"
#include "support/Files.h"
#include "support/TempDir.h"

using namespace imagetest;

TEST(FuzzCorpusTest, SeedsPassTheImageCheck) {
    const std::filesystem::path corpus =
        std::filesystem::path(VENNIX_SOURCE_DIR) / "fuzz" / "corpus";
    std::vector<std::filesystem::path> seeds;
    for (const auto& e : std::filesystem::directory_iterator(corpus))
        seeds.push_back(e.path());
    ASSERT_FALSE(seeds.empty());
    TempCwd cwd;
    for (const auto& seed : seeds) {
        const std::string data = ReadFile(seed);
        EXPECT_EQ(CheckImageInput(reinterpret_cast<const std::uint8_t*>(data.data()), data.size()),
                  "")
            << seed.filename();
    }
}
