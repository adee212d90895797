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
    // image.bin holds 7 header bytes and 64 data bytes, 71 in all, which is the length LoadImage
    // must return; the other three files cover empty, missing and non-regular input.
    WriteFile("image.bin",
              std::string("\x00\x47\x00\x80\x00\x00\x40", 7) + std::string(64, '\xFF'));
    WriteFile("empty.bin", "");
    std::filesystem::create_directory("folder.bin");
    const struct {
        const char* path;
        std::int32_t length;
        const char* reason; // given beside "Read BIN file data error!"; null: no message
    } cases[] = {
        {"image.bin", 71, nullptr},
        {"empty.bin", 0, nullptr},
        {"missing.bin", 0, "missing.bin: No such file or directory"},
        {"folder.bin", 0, "folder.bin: not a regular file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        // A fresh prompter for each case, so each case sees only its own messages.
        ScriptedPrompter prompter;
        ScopedPrompter installed(prompter);
        ImageBuffer image;
        EXPECT_EQ(LoadImage(c.path, image), c.length);
        // An empty file reads as length 0 with no message and leaves the buffer null, as a failed
        // read does; only the message tells the two apart.
        EXPECT_EQ(image != nullptr, c.length > 0);
        const std::vector<ScriptedPrompter::Message> expected =
            c.reason ? std::vector<ScriptedPrompter::Message>{{"Read BIN file data error!", MB_OK,
                                                               c.reason}}
                     : std::vector<ScriptedPrompter::Message>{};
        EXPECT_EQ(prompter.m_messages, expected);
        if (c.length > 0) {
            // The buffer must hold the file's bytes exactly, compared over the returned length.
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(image.get()), c.length),
                      ReadFile(c.path));
        }
    }
}
