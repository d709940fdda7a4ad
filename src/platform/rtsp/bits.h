// Bit reader for H.264/H.265 parameter sets: removes emulation-prevention
// bytes (00 00 03) first, then reads fixed-width fields and exp-Golomb codes.
// Reading past the end sets a sticky failure flag instead of throwing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace tarvo::rtsp {

// The RBSP of a NAL unit: `nal` without its emulation-prevention bytes.
std::vector<uint8_t> unescape_rbsp(std::span<const uint8_t> nal);

class BitReader {
public:
    explicit BitReader(std::span<const uint8_t> data) : data_(data) {}

    uint32_t bits(int n);   // n <= 32
    bool bit() { return bits(1) != 0; }
    void skip(size_t n);
    uint32_t ue();          // unsigned exp-Golomb, at most 32 bits
    int32_t se();

    bool failed() const { return failed_; }
    size_t remaining() const { return pos_ >= data_.size() * 8 ? 0 : data_.size() * 8 - pos_; }

private:
    std::span<const uint8_t> data_;
    size_t pos_ = 0;  // in bits
    bool failed_ = false;
};

}  // namespace tarvo::rtsp
