// The document: opening an S2 file turns it into the packet image and writes that
// image to tmp.txt and tmp.bin in the current directory, where the flash commands
// pick up tmp.bin. The application's File > Open and `vennix-cli image` call
// OnOpenDocument; the other operations are its steps, public for tests.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "image/FileIo.h"
#include "image/ImageBlock.h"
#include "image/ImageSink.h"
#include "image/S2Record.h"
#include "platform/Types.h"

// The names of the image files, relative to the current directory.
inline constexpr const char* kTxtImageName = "tmp.txt";
inline constexpr const char* kBinImageName = "tmp.bin";

class CVennixDoc {
  public:
    CVennixDoc() = default;
    virtual ~CVennixDoc() = default;
    CVennixDoc(const CVennixDoc&) = delete;
    CVennixDoc& operator=(const CVennixDoc&) = delete;

    // File > New: nothing to prepare; returns TRUE.
    virtual BOOL OnNewDocument() { return TRUE; }

    // The open sequence: reads `path`, filters, builds and orders the blocks, writes
    // tmp.txt and tmp.bin. Returns TRUE when both files were written. On failure the
    // step that failed has told the user: "Cannot open file <path>: <reason>",
    // "Read S2 file error!", "Wrong S2 file structure!", "Write TXT data error!" or
    // "Write BIN file error!"; or, with nothing read or written, the image lock's
    // "Another Vennix is using this directory ..." (image/ImageLock.h).
    virtual BOOL OnOpenDocument(const std::string& path);

    // Fills m_records with the accepted lines of `path`, stopping at the first line
    // that is not accepted. Returns FALSE after a file error, which it reports as
    // "Read S2 file error!", and after an S0 or S2 line longer than kMaxS2LineLength,
    // reported as "Wrong S2 file structure!".
    BOOL ReadS2File(const std::string& path);
    // The same from a text in memory (the fuzz target). The document keeps `text`
    // for as long as the records that view it.
    BOOL ReadS2Text(InputText text);

    // Parses `line` (without its line end) into `record`. Returns FALSE when the line
    // is not an "S0" or "S2" record (then only m_type has changed). Never reads
    // beyond the line; checksum and count are not checked.
    static BOOL ParseS2Line(S2Record& record, std::string_view line);

    // Filters, builds and orders the image (RemoveProtectedRecords, BuildBlocks,
    // OrderBlocks), as the open does after the read. Returns FALSE when BuildBlocks did.
    BOOL BuildImage();

    // Takes out every S0 record and, while g_protectFilter is 1, every record that
    // begins in the protected window 0xF9E1..0xFDFE (any address-high byte).
    void RemoveProtectedRecords();

    // Builds m_blocks from m_records: runs of records that follow one another in
    // memory, on one address-high byte, merge into blocks of at most 512 bytes.
    // Returns FALSE, after showing "Wrong S2 file structure!", when there is no
    // record or a record's count is below 4 or its data does not hold the bytes the
    // count announces; m_blocks is then empty. The blocks refer to the records'
    // texts: whatever changes m_records empties m_blocks first.
    BOOL BuildBlocks();

    // Sets every field of `block` from `record` (the block is still open).
    static void StartBlock(ImageBlock& block, const S2Record& record);

    // Fills the block with 0xFF bytes up to the next multiple of 64 data bytes.
    static void FillBlock(ImageBlock& block);

    // Moves the first block at address 0xFF00 to the end; all others keep their order.
    void OrderBlocks();

    // Writes m_blocks to tmp.txt, one line per packet. Returns FALSE after a file
    // error, reported as "Write TXT data error!"; the earlier tmp.txt then stays whole.
    BOOL WriteTxtImage();
    // The same into `out` (nothing is committed); FALSE after a FileError of `out`.
    BOOL WriteTxtImage(ImageSink& out);

    // Writes the packets of m_blocks to `path`. Returns FALSE after a file error (or a
    // block that would not give a well-formed packet), reported as "Write BIN file
    // error!"; the earlier file at `path` then stays whole.
    BOOL WriteBinImage(const std::string& path);
    // The same into `out` (nothing is committed).
    BOOL WriteBinImage(ImageSink& out);

    std::vector<S2Record> m_records; // the accepted lines, in file order; they view m_source
    PacketImage m_blocks;            // the image of the last open that built one
    std::size_t m_nRecordsRead = 0;  // records the last read accepted, before filtering

  private:
    // Fills m_records from m_source; FALSE (reported) at a line that is too long.
    BOOL ParseSource();
    // Writes the txt or bin form of m_blocks into `out`; throws FileError.
    void PutTxt(ImageSink& out);
    void PutBin(ImageSink& out);

    InputText m_source; // the text of the last file read
};
