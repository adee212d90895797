#include "image/LoadImage.h"

#include <cstdio>
#include <limits>

#include "platform/MessageBox.h"

std::int32_t LoadImage(const std::string& path, ImageBuffer& image)
{
    image.reset();
    std::FILE* f = std::fopen(path.c_str(), "rb");
    auto fail = [&]() -> std::int32_t {
        if (f)
            std::fclose(f);
        image.reset();
        AfxMessageBox("Read BIN file data error!", MB_OK);
        return 0;
    };
    if (!f || std::fseek(f, 0, SEEK_END) != 0)
        return fail();
    const long length = std::ftell(f);
    if (length < 0 || length > std::numeric_limits<std::int32_t>::max() ||
        std::fseek(f, 0, SEEK_SET) != 0)
        return fail();
    if (length == 0) {
        std::fclose(f);
        return 0;
    }
    image = std::make_unique<std::uint8_t[]>(static_cast<std::size_t>(length));
    if (std::fread(image.get(), 1, static_cast<std::size_t>(length), f) !=
        static_cast<std::size_t>(length))
        return fail();
    std::fclose(f);
    return static_cast<std::int32_t>(length);
}
