#include "platform/picture_size.h"

#include <cstddef>

namespace tarvo {

bool picture_fits(PictureSize size) {
    // The sides are checked first, so the product cannot overflow.
    return size.width <= std::uint64_t{kMaxPictureSide} && size.height <= std::uint64_t{kMaxPictureSide} &&
           size.width * size.height <= std::uint64_t(kMaxPictureArea);
}

std::string picture_size_text(PictureSize size) {
    return std::to_string(size.width) + "x" + std::to_string(size.height) + " (máximo " +
           std::to_string(kMaxPictureSide) + " por lado e " + std::to_string(kMaxPictureArea) + " amostras)";
}

namespace {

bool is_frame_header(std::uint8_t marker) {
    // SOF0..SOF15, less DHT (C4), JPG (C8) and DAC (CC), which share the range.
    return marker >= 0xc0 && marker <= 0xcf && marker != 0xc4 && marker != 0xc8 && marker != 0xcc;
}

// Markers that stand alone, without a length: TEM and RST0..RST7.
bool stands_alone(std::uint8_t marker) { return marker == 0x01 || (marker >= 0xd0 && marker <= 0xd7); }

}  // namespace

Result<PictureSize> jpeg_size(std::span<const std::uint8_t> bytes) {
    if (bytes.size() < 2 || bytes[0] != 0xff || bytes[1] != 0xd8) return Error("não é JPEG");
    const Error no_frame("JPEG sem cabeçalho de quadro (SOF)");
    std::size_t at = 2;
    for (;;) {
        if (at >= bytes.size() || bytes[at] != 0xff) return no_frame;
        // Any number of fill bytes may come before the marker's own byte.
        while (at < bytes.size() && bytes[at] == 0xff) ++at;
        if (at >= bytes.size()) return no_frame;
        const std::uint8_t marker = bytes[at++];
        if (stands_alone(marker)) continue;
        // Another start, a scan or the end before any frame header; 00 is no marker.
        if (marker == 0xd8 || marker == 0xda || marker == 0xd9 || marker == 0x00) return no_frame;
        if (bytes.size() - at < 2) return no_frame;
        const std::size_t length = std::size_t{bytes[at]} << 8 | bytes[at + 1];
        if (length < 2 || length > bytes.size() - at) return no_frame;
        if (is_frame_header(marker)) {
            // Precision, height and width follow the length.
            if (length < 7) return no_frame;
            const PictureSize size{std::uint64_t{bytes[at + 5]} << 8 | bytes[at + 6],
                                   std::uint64_t{bytes[at + 3]} << 8 | bytes[at + 4]};
            if (size.width == 0 || size.height == 0) return Error("JPEG sem largura ou altura no cabeçalho");
            return size;
        }
        at += length;
    }
}

}  // namespace tarvo
