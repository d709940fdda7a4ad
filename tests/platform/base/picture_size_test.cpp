// The size of a JPEG picture read from its header, and the picture bound.
#include "platform/picture_size.h"

#include <gtest/gtest.h>

#include <ostream>
#include <span>
#include <string>

#include "support/jpeg_header.h"

namespace tarvo {
// GoogleTest looks this overload up through the namespace of PictureSize, so it has to stay in
// tarvo and not move to the unnamed namespace below. A failed comparison then shows readable text
// such as "1920x1080, 3 components, 1 scans".
void PrintTo(const PictureSize& s, std::ostream* out) {
    *out << s.width << "x" << s.height << ", " << s.components << " components, " << s.scans << " scans";
}
}  // namespace tarvo

namespace {

using tarvo::PictureSize;
using tarvo::testing::jpeg_header;

// Turns a failed Result into nullopt, so the table can hold sizes and refusals in one column. The
// error's text is dropped here: these cases check that reading failed, not why.
std::optional<PictureSize> size_of(const std::string& bytes) {
    // The span only borrows the string's memory, which lives through the call. Its length comes
    // from size(), so zero bytes inside the header don't end it early.
    auto r = tarvo::jpeg_size(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
    if (!r) return std::nullopt;
    return *r;
}

// Gives an empty string when n is zero or negative.
std::string repeated(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

// Cuts one good picture into pieces and joins them again with other bytes in between, so a case
// differs from the good file only in what its name says.
TEST(JpegSize, FromTheFrameHeaderAfterAnySegmentsOrNoneWhenTheHeaderIsNotThere) {
    const std::string good = jpeg_header(1920, 1080);
    // The cut relies on jpeg_header writing 2 bytes of start marker and an 18-byte APP0 segment
    // first. If that helper changes its layout, the offsets here and below must follow.
    const std::string sof_at = good.substr(0, 20);  // FF D8 and the APP0 segment
    const std::string from_sof = good.substr(20);   // the frame header, one scan and the end
    // A frame header for three components takes 19 bytes: 2 for the marker, then a segment length
    // of 17, made of 8 fixed bytes and 3 for each component.
    const std::string sof = from_sof.substr(0, 19);
    // The explicit count keeps the zero bytes, at which a plain literal would stop. The length
    // field says 8 and leaves out the marker's own 2 bytes, hence 10.
    const std::string scan_header("\xff\xda\x00\x08\x01\x01\x00\x00\x3f\x00", 10);
    const std::string end = "\xff\xd9";
    const PictureSize hd{1920, 1080, 3, 1};
    struct Case {
        const char* what;
        std::string bytes;
        // nullopt means that jpeg_size must return an error.
        std::optional<PictureSize> size;
    };
    // Height comes before width in a frame header: 04 38 07 80 reads as 1080 high and 1920 wide.
    // In "tables between scans" the table segments carry FF DA and DA as payload, so a reader that
    // searched for markers instead of skipping by length would count more than 2 scans. Damage
    // before the frame header gives no size at all, while damage after it only ends the count: a
    // scan header cut to 5 bytes still counts, which makes 2.
    const Case cases[] = {
        {"baseline", good, hd},
        {"progressive, beyond the bound", jpeg_header(46000, 46000, 0xc2), PictureSize{46000, 46000, 3, 1}},
        {"lossless", jpeg_header(640, 480, 0xc3), PictureSize{640, 480, 3, 1}},
        {"arithmetic, largest sides", jpeg_header(65535, 65535, 0xc9), PictureSize{65535, 65535, 3, 1}},
        {"fill bytes before a marker", sof_at + "\xff\xff\xff" + from_sof.substr(1), hd},
        {"a restart marker on its own", sof_at + "\xff\xd0" + from_sof, hd},
        {"tables first (DHT, DAC and JPG are no frame headers)",
         sof_at + std::string("\xff\xc4\x00\x02\xff\xcc\x00\x02\xff\xc8\x00\x02", 12) + from_sof, hd},
        // Bytes that are no marker between segments are skipped, as the decoder skips them.
        {"a zero byte after APP0", sof_at + std::string(1, '\0') + from_sof, hd},
        {"four zero bytes after APP0", sof_at + std::string(4, '\0') + from_sof, hd},
        {"garbage between segments", sof_at + "x" + from_sof, hd},
        {"a stuffed zero where a marker should be", sof_at + std::string("\xff\x00", 2) + from_sof, hd},
        {"garbage ending in fill bytes before the marker", sof_at + "ab\xff\xff" + from_sof.substr(1), hd},
        // Components: grey and CMYK.
        {"grey", jpeg_header(640, 480, 0xc2, 1), PictureSize{640, 480, 1, 1}},
        {"CMYK, progressive", jpeg_header(5900, 5900, 0xc2, 4), PictureSize{5900, 5900, 4, 1}},
        {"no component", sof_at + std::string("\xff\xc0\x00\x08\x08\x04\x38\x07\x80\x00", 10) + end, std::nullopt},
        {"a frame header too short for its components",
         sof_at + std::string("\xff\xc0\x00\x07\x08\x04\x38\x07\x80\x03", 10) + end, std::nullopt},
        // Scans are counted through their entropy-coded data up to the end.
        {"no scan", sof_at + sof + end, PictureSize{1920, 1080, 3, 0}},
        {"2000 scans of a grey progressive picture", jpeg_header(5904, 5904, 0xc2, 1, 2000),
         PictureSize{5904, 5904, 1, 2000}},
        {"257 scans", jpeg_header(640, 480, 0xc2, 3, 257), PictureSize{640, 480, 3, 257}},
        {"stuffed zeros, restart markers and fill bytes in the data",
         sof_at + sof + scan_header + std::string("\x01\xff\x00\xda\xff\xd0\x02\xff\xff\xff\xd7\x03\xff\xff\x00", 15) +
             scan_header + "\x04" + end,
         PictureSize{1920, 1080, 3, 2}},
        {"tables between scans", sof_at + sof + scan_header + "\x01" +
                                     std::string("\xff\xc4\x00\x04\xff\xda\xff\xdb\x00\x03\xda", 11) + scan_header +
                                     end,
         PictureSize{1920, 1080, 3, 2}},
        {"nothing after the end is read", good + repeated(scan_header, 300), hd},
        {"nothing after another start is read", sof_at + sof + scan_header + "\xff\xd8" + repeated(scan_header, 300),
         PictureSize{1920, 1080, 3, 1}},
        {"scans up to the end of the bytes", sof_at + sof + repeated(scan_header + "\x01", 300),
         PictureSize{1920, 1080, 3, 300}},
        {"a scan header cut short ends the count", sof_at + sof + scan_header + scan_header.substr(0, 5),
         PictureSize{1920, 1080, 3, 2}},
        {"a segment past the end ends the count",
         sof_at + sof + scan_header + std::string("\xff\xe1\xff\xff", 4) + repeated(scan_header, 300),
         PictureSize{1920, 1080, 3, 1}},
        {"no start", good.substr(2), std::nullopt},
        {"empty", "", std::nullopt},
        {"the start alone", "\xff\xd8", std::nullopt},
        {"a scan before any frame header", sof_at + scan_header + from_sof, std::nullopt},
        {"the end before any frame header", sof_at + "\xff\xd9" + from_sof, std::nullopt},
        {"a second start", sof_at + "\xff\xd8" + from_sof, std::nullopt},
        {"garbage up to the end", sof_at + std::string("abc\0\0", 5), std::nullopt},
        {"a stuffed zero at the end", sof_at + std::string("\xff\x00", 2), std::nullopt},
        {"fill bytes up to the end", sof_at + "\xff\xff", std::nullopt},
        {"a marker without its length", sof_at + "\xff\xe1", std::nullopt},
        {"half a length", sof_at + "\xff\xe1\x01", std::nullopt},
        {"a length below 2", sof_at + std::string("\xff\xe1\x00\x01", 4) + from_sof, std::nullopt},
        {"a segment past the end", sof_at + std::string("\xff\xe1\xff\xff", 4) + from_sof, std::nullopt},
        {"a frame header cut short", good.substr(0, 26), std::nullopt},
        {"a frame header too short for its sizes", sof_at + std::string("\xff\xc0\x00\x06\x08\x04\x38\x07", 8),
         std::nullopt},
        {"height left to a DNL marker", jpeg_header(1920, 0), std::nullopt},
        {"no width", jpeg_header(0, 1080), std::nullopt},
    };
    // EXPECT_EQ lets the remaining cases run after a failure, and the name tells which one failed,
    // as the bytes themselves are hard to read.
    for (const Case& c : cases) EXPECT_EQ(size_of(c.bytes), c.size) << c.what;
}

// Checks picture_fits and check_picture on both sides of each limit: side, area, samples of all
// components, and scans.
TEST(PictureBound, SixteenThousandSamplesASideEightKInAllThreeComponentsAnd256Scans) {
    struct Case {
        // The cases about sides and area give two numbers and leave components and scans at the
        // initial values of PictureSize.
        PictureSize size;
        const char* refusal;  // nullptr when it fits
    };
    // 8192 x 4352 and 16384 x 2176 are both exactly 35651584 samples, so they fit, and one more
    // row of 8192 doesn't. Three times that area is 106954752: 5000 x 5000 with 4 components makes
    // 100000000 and fits, 5900 x 5900 with 4 makes 139240000 and doesn't. The UINT64_MAX sides
    // guard against overflow, since their 64-bit product wraps round to 1, which would look like a
    // tiny picture.
    const Case cases[] = {
        {{8192, 4352}, nullptr},
        {{16384, 2176}, nullptr},
        {{8192, 4352, 3, 256}, nullptr},
        {{5900, 5900, 3, 1}, nullptr},
        {{5904, 5904, 1, 256}, nullptr},
        {{16385, 1}, "grande demais: 16385x1 (máximo 16384 por lado e 35651584 amostras)"},
        {{1, 16385}, "grande demais: 1x16385 (máximo 16384 por lado e 35651584 amostras)"},
        {{8192, 4353}, "grande demais: 8192x4353 (máximo 16384 por lado e 35651584 amostras)"},
        {{46000, 46000}, "grande demais: 46000x46000 (máximo 16384 por lado e 35651584 amostras)"},
        {{UINT64_MAX, UINT64_MAX}, "grande demais: 18446744073709551615x18446744073709551615 (máximo 16384 por lado "
                                   "e 35651584 amostras)"},
        // Samples of all components: four at an area within the bound pass it.
        {{8192, 4352, 4, 1}, "grande demais: 8192x4352 com 4 componentes (máximo 106954752 amostras)"},
        {{5900, 5900, 4, 1}, "grande demais: 5900x5900 com 4 componentes (máximo 106954752 amostras)"},
        {{5000, 5000, 4, 1}, nullptr},
        {{1, 1, UINT64_MAX, 1}, "grande demais: 1x1 com 18446744073709551615 componentes (máximo 106954752 amostras)"},
        // Scans.
        {{5904, 5904, 1, 257}, "varreduras demais: 257 (máximo 256)"},
        {{5904, 5904, 1, 2000}, "varreduras demais: 2000 (máximo 256)"},
    };
    for (const Case& c : cases) {
        const std::string what = std::to_string(c.size.width) + "x" + std::to_string(c.size.height) + "x" +
                                 std::to_string(c.size.components) + ", " + std::to_string(c.size.scans) + " scans";
        // Both functions are asked about the same size, so a limit changed in only one of them
        // fails here.
        EXPECT_EQ(tarvo::picture_fits(c.size), c.refusal == nullptr) << what;
        const auto fits = tarvo::check_picture(c.size);
        // error() is read only when the check failed; success is compared as an empty text.
        EXPECT_EQ(fits ? std::string() : fits.error().text(), c.refusal ? c.refusal : "") << what;
    }
}

}  // namespace
