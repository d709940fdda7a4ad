/*
 * Strips the escape bytes from a NAL unit and reads bit fields from the result, highest bit first.
 * After a failure the reads return values that mean nothing, so callers check failed() once behind
 * a group of reads.
 */
#include "platform/rtsp/bits.h"

namespace tarvo::rtsp {

std::vector<uint8_t> unescape_rbsp(std::span<const uint8_t> nal) {
    std::vector<uint8_t> out;
    out.reserve(nal.size());
    int zeros = 0;
    for (uint8_t b : nal) {
        // The count restarts after a dropped 3, so 00 00 03 00 00 03 loses both.
        if (zeros >= 2 && b == 3) {
            zeros = 0;
            continue;
        }
        out.push_back(b);
        zeros = b == 0 ? zeros + 1 : 0;
    }
    return out;
}

uint32_t BitReader::bits(int n) {
    if (n <= 0) return 0;
    if (n > 32 || failed_ || remaining() < static_cast<size_t>(n)) {
        failed_ = true;
        pos_ = data_.size() * 8;
        return 0;
    }
    uint32_t v = 0;
    for (int i = 0; i < n; ++i) {
        uint8_t byte = data_[pos_ >> 3];
        v = (v << 1) | ((byte >> (7 - (pos_ & 7))) & 1u);
        ++pos_;
    }
    return v;
}

void BitReader::skip(size_t n) {
    if (failed_ || remaining() < n) {
        failed_ = true;
        pos_ = data_.size() * 8;
        return;
    }
    pos_ += n;
}

uint32_t BitReader::ue() {
    int zeros = 0;
    while (!failed_ && !bit()) {
        if (++zeros > 31) {
            failed_ = true;
            return 0;
        }
    }
    if (failed_) return 0;
    if (zeros == 0) return 0;
    // For the bits 00101, zeros is 2 and the suffix 01 is 1, giving 3 + 1 = 4.
    uint64_t v = (uint64_t{1} << zeros) - 1 + bits(zeros);
    if (v > UINT32_MAX) {
        failed_ = true;
        return 0;
    }
    return static_cast<uint32_t>(v);
}

int32_t BitReader::se() {
    uint32_t k = ue();
    // Codes 1, 2, 3, 4 map to 1, -1, 2, -2.
    if (k & 1) return static_cast<int32_t>((k + 1) / 2);
    return -static_cast<int32_t>(k / 2);
}

}  // namespace tarvo::rtsp
