#include "image/LoadImage.h"

#include <cerrno>
#include <limits>

#include "image/FileIo.h"
#include "platform/MessageBox.h"

std::int32_t LoadImage(const std::string& path, ImageBuffer& image) {
    image.reset();
    try {
        InputFile file(path); // refuses a directory, whose "length" means nothing
        const std::int64_t length = file.Size();
        if (length > std::numeric_limits<std::int32_t>::max())
            throw FileError("image too large", EFBIG);
        if (length == 0)
            return 0;
        const auto size = static_cast<std::size_t>(length);
        image = std::make_unique_for_overwrite<std::uint8_t[]>(size);
        std::size_t done = 0;
        while (done < size) {
            const std::size_t n =
                file.Read(reinterpret_cast<char*>(image.get()) + done, size - done);
            if (n == 0)
                throw FileError("file shorter than its size", 0);
            done += n;
        }
        return static_cast<std::int32_t>(length);
    } catch (const FileError&) {
        image.reset();
        AfxMessageBox("Read BIN file data error!", MB_OK);
        return 0;
    }
}
