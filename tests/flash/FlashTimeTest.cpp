// The flash time estimate against the schedule a whole "Flash on normal" keeps on the
// virtual clock, with a unit that answers "ACK" at once and echoes each packet in the
// time its data takes at 9600 baud. Writes take no virtual time, so the schedule is
// the estimate without the host's writes, to the millisecond.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "ScriptedUnit.h"
#include "flash/FlashTime.h"
#include "flash/VennixView.h"
#include "image/S2Check.h"
#include "image/VennixDoc.h"
#include "support/Bytes.h"
#include "support/Files.h"
#include "support/HeadlessRig.h"
#include "support/Packets.h"
#include "support/TempDir.h"

namespace {

class FlashTimeTest : public ::testing::Test, protected HeadlessRig {
  protected:
    void SetUp() override {
        m_view.SetPort(&m_unit);
        m_unit.m_onWrite = [this](const Bytes& b) {
            if (b == EntryCommandBytes()) {
                m_unit.DeliverIn(300, ToBytes("ACK"));
            } else if (b.size() > kPacketHeaderSize && b != VectorPageBytes()) {
                const Bytes echo(b.begin() + kPacketHeaderSize, b.end());
                const auto ms = static_cast<std::int64_t>(
                    std::ceil(LineSeconds(static_cast<std::int64_t>(echo.size()), 9600) * 1000));
                m_unit.DeliverIn(ms, echo);
            }
        };
    }

    // Runs "Flash on normal" with the tmp.bin of the current directory; returns its
    // virtual duration in milliseconds.
    std::int64_t Flash() {
        const std::int64_t start = m_host.NowMs();
        m_view.OnFlashNormal();
        EXPECT_EQ(m_view.m_lastResult, FlashResult::Completed);
        return m_host.NowMs() - start;
    }

    static std::int64_t Ms(double seconds) { return std::llround(seconds * 1000); }

    TempCwd m_cwd;
    ScriptedUnit m_unit{m_host};
    CVennixView m_view;
};

TEST_F(FlashTimeTest, TheSampleTakesTheEstimatedTime) {
    const std::string sample = std::string(VENNIX_SOURCE_DIR) + "/samples/sample.s2";
    const S2CheckReport report = CheckS2File(sample);
    CVennixDoc doc;
    ASSERT_TRUE(doc.OnOpenDocument(sample));
    std::vector<std::int32_t> lengths;
    for (const ImageBlock& b : doc.m_blocks)
        lengths.push_back(b.m_length);
    ASSERT_EQ(report.DataLengths(), lengths);

    const FlashTimeEstimate estimate = EstimateFlashTime(lengths, 2400);
    EXPECT_EQ(Flash(), Ms(estimate.WithoutWrites()));
    // The writes: the entry command at 2400 baud, every packet of tmp.bin and the end
    // packet at 9600 (the vector page goes out within the first send tick).
    const auto image = static_cast<std::int64_t>(ReadFile(kBinImageName).size());
    EXPECT_NEAR(estimate.m_lineSeconds, 5 * 10.0 / 2400 + (image + 5) * 10.0 / 9600, 1e-9);
}

TEST_F(FlashTimeTest, ImagesOfOtherShapesTakeTheEstimatedTime) {
    const std::vector<std::vector<int>> images{{64}, {512, 512, 512}, {0, 64, 448}};
    for (const auto& lengths : images) {
        SCOPED_TRACE(lengths.size());
        std::vector<Bytes> packets;
        for (std::size_t i = 0; i < lengths.size(); ++i)
            packets.push_back(
                MakePacket(0x8000 + 0x200 * static_cast<std::uint32_t>(i), lengths[i]));
        WriteFile(kBinImageName, Concat(packets));
        const std::vector<std::int32_t> data(lengths.begin(), lengths.end());
        EXPECT_EQ(Flash(), Ms(EstimateFlashTime(data, 9600).WithoutWrites()));
    }
}

} // namespace
