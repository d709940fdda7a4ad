#include "platform/rtsp/sps.h"

#include <optional>
#include <string>

#include "platform/rtsp/bits.h"

namespace tarvo::rtsp {
namespace {

void skip_scaling_list(BitReader& r, int size) {
    int last = 8, next = 8;
    for (int j = 0; j < size && !r.failed(); ++j) {
        if (next != 0) {
            int32_t delta = r.se();
            next = (last + delta + 256) % 256;
        }
        last = next == 0 ? last : next;
    }
}

Result<SpsInfo> finish(BitReader& r, uint64_t w, uint64_t h, const char* what) {
    if (r.failed()) return Error("SPS truncado").context(what);
    if (w == 0 || h == 0) return Error("tamanho de imagem inválido no SPS").context(what);
    SpsInfo info;
    if (!picture_fits({w, h})) {
        info.refused = Error("imagem grande demais: " + picture_size_text({w, h})).context(what);
        return info;
    }
    info.width = static_cast<int>(w);
    info.height = static_cast<int>(h);
    return info;
}

}  // namespace

Result<SpsInfo> parse_h264_sps(std::span<const uint8_t> nal) {
    if (nal.size() < 4 || (nal[0] & 0x1f) != 7) return Error("não é um SPS H.264");
    auto rbsp = unescape_rbsp(nal.subspan(1));
    BitReader r(rbsp);
    uint32_t profile = r.bits(8);
    r.skip(16);  // constraint flags, level
    uint32_t id = r.ue();
    uint32_t chroma = 1;
    bool separate = false;
    switch (profile) {
    case 100: case 110: case 122: case 244: case 44: case 83:
    case 86: case 118: case 128: case 138: case 139: case 134: case 135: {
        chroma = r.ue();
        if (chroma > 3) return Error("chroma_format_idc inválido").context("SPS H.264");
        if (chroma == 3) separate = r.bit();
        r.ue();  // bit_depth_luma_minus8
        r.ue();  // bit_depth_chroma_minus8
        r.bit(); // qpprime_y_zero_transform_bypass
        if (r.bit()) {
            int lists = chroma != 3 ? 8 : 12;
            for (int i = 0; i < lists && !r.failed(); ++i)
                if (r.bit()) skip_scaling_list(r, i < 6 ? 16 : 64);
        }
        break;
    }
    default:
        break;
    }
    r.ue();  // log2_max_frame_num_minus4
    uint32_t poc_type = r.ue();
    if (poc_type == 0) {
        r.ue();
    } else if (poc_type == 1) {
        r.bit();
        r.se();
        r.se();
        uint32_t cycle = r.ue();
        if (cycle > 255) return Error("SPS inválido").context("SPS H.264");
        for (uint32_t i = 0; i < cycle && !r.failed(); ++i) r.se();
    } else if (poc_type > 2) {
        return Error("pic_order_cnt_type inválido").context("SPS H.264");
    }
    r.ue();   // max_num_ref_frames
    r.bit();  // gaps_in_frame_num_value_allowed
    uint64_t w_mbs = uint64_t{r.ue()} + 1;
    uint64_t h_units = uint64_t{r.ue()} + 1;
    bool frame_mbs_only = r.bit();
    if (!frame_mbs_only) r.bit();
    r.bit();  // direct_8x8_inference
    uint64_t w = w_mbs * 16;
    uint64_t h = h_units * 16 * (frame_mbs_only ? 1 : 2);
    if (r.bit()) {
        uint64_t left = r.ue(), right = r.ue(), top = r.ue(), bottom = r.ue();
        uint32_t array_type = separate ? 0 : chroma;
        uint64_t ux = 1, uy = frame_mbs_only ? 1 : 2;
        if (array_type == 1) { ux = 2; uy *= 2; }
        else if (array_type == 2) { ux = 2; }
        uint64_t cw = (left + right) * ux, ch = (top + bottom) * uy;
        if (cw >= w || ch >= h) return Error("recorte inválido no SPS").context("SPS H.264");
        w -= cw;
        h -= ch;
    }
    auto info = finish(r, w, h, "SPS H.264");
    if (info) info->id = id;
    return info;
}

Result<SpsInfo> parse_h265_sps(std::span<const uint8_t> nal) {
    if (nal.size() < 4 || ((nal[0] >> 1) & 0x3f) != 33) return Error("não é um SPS H.265");
    auto rbsp = unescape_rbsp(nal.subspan(2));
    BitReader r(rbsp);
    r.bits(4);  // sps_video_parameter_set_id
    uint32_t max_sub_layers_minus1 = r.bits(3);
    r.bit();    // temporal_id_nesting
    // profile_tier_level(1, max_sub_layers_minus1)
    r.skip(96);
    bool prof[8] = {}, lvl[8] = {};
    for (uint32_t i = 0; i < max_sub_layers_minus1; ++i) {
        prof[i] = r.bit();
        lvl[i] = r.bit();
    }
    if (max_sub_layers_minus1 > 0)
        for (uint32_t i = max_sub_layers_minus1; i < 8; ++i) r.skip(2);
    for (uint32_t i = 0; i < max_sub_layers_minus1; ++i) {
        if (prof[i]) r.skip(88);
        if (lvl[i]) r.skip(8);
    }
    uint32_t id = r.ue();
    uint32_t chroma = r.ue();
    if (chroma > 3) return Error("chroma_format_idc inválido").context("SPS H.265");
    bool separate = chroma == 3 && r.bit();
    uint64_t w = r.ue(), h = r.ue();
    if (r.bit()) {
        uint64_t left = r.ue(), right = r.ue(), top = r.ue(), bottom = r.ue();
        uint64_t sx = 1, sy = 1;
        if (!separate && chroma == 1) { sx = 2; sy = 2; }
        else if (!separate && chroma == 2) { sx = 2; }
        uint64_t cw = (left + right) * sx, ch = (top + bottom) * sy;
        if (cw >= w || ch >= h) return Error("recorte inválido no SPS").context("SPS H.265");
        w -= cw;
        h -= ch;
    }
    auto info = finish(r, w, h, "SPS H.265");
    if (info) info->id = id;
    return info;
}

std::optional<uint32_t> h264_pps_id(std::span<const uint8_t> nal) {
    if (nal.size() < 2) return std::nullopt;
    auto rbsp = unescape_rbsp(nal.subspan(1));
    BitReader r(rbsp);
    uint32_t id = r.ue();
    if (r.failed()) return std::nullopt;
    return id;
}

std::optional<uint32_t> h265_pps_id(std::span<const uint8_t> nal) {
    if (nal.size() < 3) return std::nullopt;
    auto rbsp = unescape_rbsp(nal.subspan(2));
    BitReader r(rbsp);
    uint32_t id = r.ue();
    if (r.failed()) return std::nullopt;
    return id;
}

std::optional<uint32_t> h265_vps_id(std::span<const uint8_t> nal) {
    if (nal.size() < 3) return std::nullopt;
    return static_cast<uint32_t>(nal[2] >> 4);
}

std::optional<Error> refused_picture(std::string_view codec, std::span<const uint8_t> nal) {
    auto info = codec == "h265" ? parse_h265_sps(nal) : parse_h264_sps(nal);
    if (!info) return std::nullopt;
    return info->refused;
}

}  // namespace tarvo::rtsp
