#include "flash/FlashTime.h"

#include "flash/Packets.h"
#include "image/ImageBlock.h"

double LineSeconds(std::int64_t bytes, int baud) {
    return static_cast<double>(bytes * kLineBitsPerByte) / baud;
}

FlashTimeEstimate EstimateFlashTime(const std::vector<std::int32_t>& dataLengths,
                                    int handshakeBaud) {
    constexpr double kSend = kTransferSendMs / 1000.0;
    constexpr double kPoll = kTransferPollMs / 1000.0;
    FlashTimeEstimate e;
    // The entry command goes out before the first tick; that tick sees the "ACK" and
    // the second closes the dialog.
    e.m_handshakeSeconds = 2 * kHandshakePollMs / 1000.0;
    e.m_lineSeconds = LineSeconds(static_cast<std::int64_t>(kEntryCommand.size()), handshakeBaud);
    if (dataLengths.empty())
        return e;

    // The send timer is armed before the vector page is written: the write counts only
    // where it outlasts the first tick.
    const double vectorPage = LineSeconds(kVectorPagePacketSize, kDataPhaseBaud);
    e.m_tickSeconds = kSend;
    e.m_lineSeconds += vectorPage > kSend ? vectorPage - kSend : 0;
    for (std::size_t i = 0; i < dataLengths.size(); ++i) {
        const std::int32_t n = dataLengths[i];
        e.m_lineSeconds += LineSeconds(n + kPacketHeaderSize, kDataPhaseBaud);
        // Poll ticks from the end of the write until the echo is complete.
        const double echo = LineSeconds(n, kDataPhaseBaud);
        int polls = 1;
        while (polls * kPoll < echo)
            ++polls;
        e.m_tickSeconds += polls * kPoll;
        if (i + 1 < dataLengths.size())
            e.m_tickSeconds += kSend; // the send tick after the accepted echo
    }
    e.m_lineSeconds += LineSeconds(static_cast<std::int64_t>(EndPacket.size()), kDataPhaseBaud);
    return e;
}
