#include "platform/picture_size.h"

#include <cstddef>
#include <cstring>
#include <optional>

namespace tarvo {

bool picture_fits(PictureSize size) { return check_picture(size).ok(); }

Result<void> check_picture(PictureSize size) {
    // The sides are checked first, so the area cannot overflow.
    if (size.width > std::uint64_t{kMaxPictureSide} || size.height > std::uint64_t{kMaxPictureSide} ||
        size.width * size.height > std::uint64_t(kMaxPictureArea))
        return Error("grande demais: " + picture_size_text(size));
    const std::uint64_t area = size.width * size.height;
    if (area != 0 && size.components > std::uint64_t(kMaxPictureSamples) / area)
        return Error("grande demais: " + std::to_string(size.width) + "x" + std::to_string(size.height) + " com " +
                     std::to_string(size.components) + " componentes (máximo " +
                     std::to_string(kMaxPictureSamples) + " amostras)");
    if (size.scans > std::uint64_t{kMaxPictureScans})
        return Error("varreduras demais: " + std::to_string(size.scans) + " (máximo " +
                     std::to_string(kMaxPictureScans) + ")");
    return {};
}

std::string picture_size_text(PictureSize size) {
    return std::to_string(size.width) + "x" + std::to_string(size.height) + " (máximo " +
           std::to_string(kMaxPictureSide) + " por lado e " + std::to_string(kMaxPictureArea) + " amostras)";
}

namespace {

constexpr std::uint8_t kStart = 0xd8, kEnd = 0xd9, kScan = 0xda;

bool is_frame_header(std::uint8_t marker) {
    // SOF0..SOF15, less DHT (C4), JPG (C8) and DAC (CC), which share the range.
    return marker >= 0xc0 && marker <= 0xcf && marker != 0xc4 && marker != 0xc8 && marker != 0xcc;
}

// Markers that stand alone, without a length: TEM and RST0..RST7.
bool stands_alone(std::uint8_t marker) { return marker == 0x01 || (marker >= 0xd0 && marker <= 0xd7); }

// The next marker's byte at or after `at`, which then stands just past it;
// none at the end of the bytes. As the decoder does, bytes other than FF are
// skipped (a decoder only warns of them), any number of fill bytes FF before
// the marker's byte too, and FF 00 is a stuffed zero of entropy-coded data,
// no marker.
std::optional<std::uint8_t> next_marker(std::span<const std::uint8_t> bytes, std::size_t& at) {
    for (;;) {
        if (at >= bytes.size()) return std::nullopt;
        const void* ff = std::memchr(bytes.data() + at, 0xff, bytes.size() - at);
        if (ff == nullptr) return std::nullopt;
        at = static_cast<std::size_t>(static_cast<const std::uint8_t*>(ff) - bytes.data()) + 1;
        while (at < bytes.size() && bytes[at] == 0xff) ++at;
        if (at >= bytes.size()) return std::nullopt;
        const std::uint8_t marker = bytes[at++];
        if (marker != 0x00) return marker;
    }
}

// The length of the segment whose length field starts at `at` (the field
// counted), when the field and the whole segment are within the bytes.
std::optional<std::size_t> segment_length(std::span<const std::uint8_t> bytes, std::size_t at) {
    if (bytes.size() - at < 2) return std::nullopt;
    const std::size_t length = std::size_t{bytes[at]} << 8 | bytes[at + 1];
    if (length < 2 || length > bytes.size() - at) return std::nullopt;
    return length;
}

// Scans from `at` on, up to the end of the picture, another start or the
// end of the bytes; a segment running past the bytes ends the count there,
// as the end of the data ends a decoder's reading.
std::uint64_t count_scans(std::span<const std::uint8_t> bytes, std::size_t at) {
    std::uint64_t scans = 0;
    for (;;) {
        const auto marker = next_marker(bytes, at);
        if (!marker || *marker == kEnd || *marker == kStart) return scans;
        if (stands_alone(*marker)) continue;
        if (*marker == kScan) ++scans;
        const auto length = segment_length(bytes, at);
        if (!length) return scans;
        // A scan's entropy-coded data follows its header: next_marker walks
        // through it to the marker that ends it.
        at += *length;
    }
}

}  // namespace

Result<PictureSize> jpeg_size(std::span<const std::uint8_t> bytes) {
    if (bytes.size() < 2 || bytes[0] != 0xff || bytes[1] != kStart) return Error("não é JPEG");
    const Error no_frame("JPEG sem cabeçalho de quadro (SOF)");
    std::size_t at = 2;
    for (;;) {
        const auto marker = next_marker(bytes, at);
        if (!marker) return no_frame;
        if (stands_alone(*marker)) continue;
        // Another start, a scan or the end before any frame header.
        if (*marker == kStart || *marker == kScan || *marker == kEnd) return no_frame;
        const auto length = segment_length(bytes, at);
        if (!length) return no_frame;
        if (is_frame_header(*marker)) {
            // Precision, height, width and the number of components follow the length.
            if (*length < 8) return no_frame;
            PictureSize size{std::uint64_t{bytes[at + 5]} << 8 | bytes[at + 6],
                             std::uint64_t{bytes[at + 3]} << 8 | bytes[at + 4], bytes[at + 7], 0};
            if (size.width == 0 || size.height == 0) return Error("JPEG sem largura ou altura no cabeçalho");
            if (size.components == 0) return Error("JPEG sem componentes no cabeçalho");
            size.scans = count_scans(bytes, at + *length);
            return size;
        }
        at += *length;
    }
}

}  // namespace tarvo
