// The image reader the transfer starts with.
#include <gtest/gtest.h>

#include "ImageTestUtil.h"
#include "image/LoadImage.h"
#include "platform/ScriptedPrompter.h"
#include "support/Files.h"
#include "support/TempDir.h"

using namespace imagetest;

TEST(LoadImageTest, Cases) {
    TempCwd cwd;
    WriteFile("image.bin",
              std::string("\x00\x47\x00\x80\x00\x00\x40", 7) + std::string(64, '\xFF'));
    WriteFile("empty.bin", "");
    std::filesystem::create_directory("folder.bin");
    const struct {
        const char* path;
        std::int32_t length;
        bool message;
    } cases[] = {
        {"image.bin", 71, false},
        {"empty.bin", 0, false},
        {"missing.bin", 0, true},
        {"folder.bin", 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        ScriptedPrompter prompter;
        ScopedPrompter installed(prompter);
        ImageBuffer image;
        EXPECT_EQ(LoadImage(c.path, image), c.length);
        EXPECT_EQ(image != nullptr, c.length > 0);
        const std::vector<ScriptedPrompter::Message> expected =
            c.message ? std::vector<ScriptedPrompter::Message>{{"Read BIN file data error!", MB_OK}}
                      : std::vector<ScriptedPrompter::Message>{};
        EXPECT_EQ(prompter.m_messages, expected);
        if (c.length > 0) {
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(image.get()), c.length),
                      ReadFile(c.path));
        }
    }
}
