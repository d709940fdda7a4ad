/*
 * Makes JPEG test pictures in memory and writes bytes to disk. jpeg() encodes pixels from a
 * callback with libjpeg, using script() for the scan list when more than one scan is wanted; a
 * libjpeg error jumps back into it and yields an empty string. scan_bomb() instead assembles the
 * markers by hand, with Bits for the entropy-coded data, so that a small file can ask for many
 * passes over a large picture.
 */
#include "support/jpeg_files.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <vector>

#include <jpeglib.h>

namespace tarvo::testing {

namespace {

struct Failure {
    // Must stay the first member: fail() casts libjpeg's error manager pointer back to the whole
    // Failure.
    jpeg_error_mgr mgr;
    std::jmp_buf jump;
};

// libjpeg does not allow error_exit to return, and its default ends the process, so this jumps to
// the setjmp in jpeg().
[[noreturn]] void fail(j_common_ptr c) { std::longjmp(reinterpret_cast<Failure*>(c->err)->jump, 1); }

// A valid progressive script of `scans` scans: the DC of every component,
// then each component's AC coefficients 1 to 63 in bands, over as many
// successive-approximation passes as the count needs.
std::vector<jpeg_scan_info> script(int components, int scans) {
    std::vector<jpeg_scan_info> out;
    jpeg_scan_info dc{};
    dc.comps_in_scan = components;
    for (int c = 0; c < components; ++c) dc.component_index[c] = c;
    out.push_back(dc);
    const int rest = scans - 1;
    for (int c = 0; c < components; ++c) {
        // The scans left after DC are shared out, the first components taking the remainder: 6
        // scans over 3 components leave 5, split 2, 2, 1.
        const int mine = rest / components + (c < rest % components ? 1 : 0);
        if (mine == 0) continue;
        // One pass holds at most 63 bands, one per coefficient, so this rounds up: 100 scans need
        // 2 passes of 50 bands.
        const int passes = (mine + 62) / 63;
        for (int pass = 0; pass < passes; ++pass) {
            const int bands = mine / passes + (pass < mine % passes ? 1 : 0);
            for (int b = 0; b < bands; ++b) {
                jpeg_scan_info s{};
                s.comps_in_scan = 1;
                s.component_index[0] = c;
                // The bands cover 1 to 63 without gap or overlap: two bands give 1-31 and 32-63.
                s.Ss = 1 + 63 * b / bands;
                s.Se = 63 * (b + 1) / bands;
                // Each pass refines the one before by one bit, so Ah equals the previous Al. Three
                // passes give (0,2), (2,1), (1,0).
                s.Ah = pass == 0 ? 0 : passes - pass;
                s.Al = passes - 1 - pass;
                out.push_back(s);
            }
        }
    }
    return out;
}

// Entropy-coded bits, with a 00 after every FF byte.
class Bits {
public:
    // Appends straight to the caller's string, which must outlive this object. Call end() when
    // done, or up to seven pending bits are lost.
    explicit Bits(std::string& out) : out_(out) {}
    void put(unsigned value, int count) {
        // Highest bit first; a count of 0 writes nothing.
        for (int i = count - 1; i >= 0; --i) {
            byte_ = static_cast<unsigned char>(byte_ << 1 | (value >> i & 1));
            if (++used_ == 8) flush_byte();
        }
    }
    // Pads the last byte with ones.
    void end() {
        while (used_ != 0) put(1, 1);
    }

private:
    void flush_byte() {
        out_ += static_cast<char>(byte_);
        if (byte_ == 0xff) out_ += '\0';
        byte_ = 0;
        used_ = 0;
    }
    std::string& out_;
    unsigned char byte_ = 0;
    int used_ = 0;
};

void be16(std::string& out, unsigned v) {
    out += static_cast<char>(v >> 8 & 0xff);
    out += static_cast<char>(v & 0xff);
}

}  // namespace

std::string jpeg(const JpegLayout& layout, const Pixels& pixels) {
    jpeg_compress_struct cinfo{};
    Failure failure{};
    cinfo.err = jpeg_std_error(&failure.mgr);
    failure.mgr.error_exit = fail;
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    // These objects are built before setjmp because longjmp runs no destructors.
    std::vector<jpeg_scan_info> scans = script(layout.components, layout.scans);
    std::vector<std::uint8_t> row(static_cast<std::size_t>(layout.width) * static_cast<std::size_t>(layout.components));
    std::string out;
    if (setjmp(failure.jump)) {
        jpeg_destroy_compress(&cinfo);
        std::free(buffer);
        return {};
    }
    jpeg_create_compress(&cinfo);
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = static_cast<JDIMENSION>(layout.width);
    cinfo.image_height = static_cast<JDIMENSION>(layout.height);
    cinfo.input_components = layout.components;
    cinfo.in_color_space = layout.components == 1 ? JCS_GRAYSCALE : layout.components == 4 ? JCS_CMYK : JCS_RGB;
    // The defaults depend on the colour space set above and clear the scan script, so the script
    // is installed after them.
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, layout.quality, TRUE);
    if (layout.scans > 1) {
        cinfo.scan_info = scans.data();
        cinfo.num_scans = static_cast<int>(scans.size());
    }
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        const int y = static_cast<int>(cinfo.next_scanline);
        for (int x = 0; x < layout.width; ++x) pixels(x, y, &row[static_cast<std::size_t>(x * layout.components)]);
        JSAMPROW r = row.data();
        jpeg_write_scanlines(&cinfo, &r, 1);
    }
    jpeg_finish_compress(&cinfo);
    // buffer and size are final only after jpeg_finish_compress; the bytes are copied before the
    // buffer is freed.
    out.assign(reinterpret_cast<const char*>(buffer), size);
    jpeg_destroy_compress(&cinfo);
    std::free(buffer);
    return out;
}

std::string scan_bomb(int width, int height, int scans) {
    std::string out = "\xff\xd8";
    out += "\xff\xdb";  // one quantisation table of ones
    // Segment lengths count their own two bytes: 2 + 1 table id + 64 values.
    be16(out, 67);
    out += '\0';
    out.append(64, '\1');
    out += "\xff\xc2";  // progressive frame, one component
    be16(out, 11);
    out += '\x08';
    be16(out, static_cast<unsigned>(height));
    be16(out, static_cast<unsigned>(width));
    // The explicit length keeps the trailing zero byte, at which a plain literal would end.
    out += std::string("\x01\x01\x11\x00", 4);
    out += "\xff\xc4";  // DC table 0: "0" for a difference of 0
    be16(out, 20);
    out += '\0';
    out += '\1';
    out.append(15, '\0');
    out += '\0';
    out += "\xff\xc4";  // AC table 0: the 15 end-of-band runs EOB0..EOB14, 4 bits each
    be16(out, 3 + 16 + 15);
    out += '\x10';
    out.append(3, '\0');
    out += '\x0f';
    out.append(12, '\0');
    // All 15 codes are 4 bits long and assigned in order, so the code for EOBn is simply n, which
    // the loop below relies on.
    for (int n = 0; n <= 14; ++n) out += static_cast<char>(n << 4);

    // Blocks of 8x8, rounded up on both sides: 100x20 gives 13 * 3 = 39.
    const long blocks = long{(width + 7) / 8} * ((height + 7) / 8);
    out += "\xff\xda";  // the DC scan
    be16(out, 8);
    out += std::string("\x01\x01\x00\x00\x00\x00", 6);
    {
        Bits bits(out);
        for (long b = 0; b < blocks; ++b) bits.put(0, 1);
        bits.end();
    }
    for (int s = 1; s < scans; ++s) {
        out += "\xff\xda";  // the whole AC band, nothing in it
        be16(out, 8);
        out += std::string("\x01\x01\x00\x01\x3f\x00", 6);
        Bits bits(out);
        for (long left = blocks; left > 0;) {
            // EOBn stands for 2^n blocks plus an n-bit extra, so one code reaches at most 32767.
            // For 39 blocks n is 5 and the extra 7: bits 0101 00111, padded to 53 ff and stuffed
            // with 00, three bytes for the scan's data.
            const long run = std::min(left, 32767L);
            int n = 0;
            while ((2L << n) <= run) ++n;
            bits.put(static_cast<unsigned>(n), 4);
            bits.put(static_cast<unsigned>(run - (1L << n)), n);
            left -= run;
        }
        bits.end();
    }
    out += "\xff\xd9";
    return out;
}

bool write_file(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Flushing first lets a late write error count. A failed open also ends here as false.
    return static_cast<bool>(f.flush());
}

}  // namespace tarvo::testing
