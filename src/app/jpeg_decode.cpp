#include "app/jpeg_decode.h"

#include <algorithm>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <memory>

#include <jpeglib.h>

#include <QSysInfo>

#include "platform/picture_size.h"

namespace app {

namespace {

// libjpeg reports a fatal error by calling error_exit, which must not
// return: it jumps back to the stage that was running (see `guarded`).
struct Failure {
    jpeg_error_mgr mgr;  // first: libjpeg hands out &mgr as cinfo->err
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
    bool stopped;
};

// Called by libjpeg once per row of blocks of every scan it reads and per
// call that writes rows: where a long decode can be given up.
struct Progress {
    jpeg_progress_mgr mgr;  // first, as above
    const std::function<bool()>* stop;
    Failure* failure;
};

[[noreturn]] void fail(j_common_ptr c) {
    auto* f = reinterpret_cast<Failure*>(c->err);
    (*c->err->format_message)(c, f->message);
    std::longjmp(f->jump, 1);
}

// Warnings (a corrupt scan, a bogus progression) are not worth a line:
// what can be decoded is drawn.
void quiet(j_common_ptr) {}

void check_stop(j_common_ptr c) {
    auto* p = reinterpret_cast<Progress*>(c->progress);
    if ((*p->stop)()) {
        p->failure->stopped = true;
        std::longjmp(p->failure->jump, 1);
    }
}

// Runs `step`, a sequence of libjpeg calls, and returns whether it ended
// without an error or a stop. A jump out of `step` skips its frames, so a
// step holds no object with a destructor.
template <class Step>
bool guarded(Failure& failure, Step&& step) {
    if (setjmp(failure.jump)) return false;
    step();
    return true;
}

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

// The smallest scale M/8 (M from 1 to 8) whose output covers `target`.
int scale_eighths(QSize full, QSize target) {
    for (int m = 1; m < 8; ++m) {
        const qint64 w = (qint64{full.width()} * m + 7) / 8, h = (qint64{full.height()} * m + 7) / 8;
        if (w >= target.width() && h >= target.height()) return m;
    }
    return 8;
}

// libjpeg's CMYK is Adobe's, stored inverted: 255 is no ink.
void cmyk_to_rgb(QImage& image) {
    for (int y = 0; y < image.height(); ++y) {
        auto* px = reinterpret_cast<uchar*>(image.scanLine(y));
        auto* out = reinterpret_cast<QRgb*>(px);
        for (int x = 0; x < image.width(); ++x, px += 4) {
            const int k = px[3];
            out[x] = qRgb(k * px[0] / 255, k * px[1] / 255, k * px[2] / 255);
        }
    }
}

}  // namespace

tarvo::Result<QImage> decode_jpeg(const std::filesystem::path& path, QSize bound, const std::function<bool()>& stop) {
    static const tarvo::Error stopped("decodificação interrompida");
    if (stop()) return stopped;
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
    if (!file) return tarvo::Error("não foi possível abrir a imagem");

    jpeg_decompress_struct cinfo{};
    Failure failure{};
    Progress progress{};
    cinfo.err = jpeg_std_error(&failure.mgr);
    failure.mgr.error_exit = fail;
    failure.mgr.output_message = quiet;
    progress.mgr.progress_monitor = check_stop;
    progress.stop = &stop;
    progress.failure = &failure;
    struct Destroy {
        jpeg_decompress_struct* c;
        ~Destroy() { jpeg_destroy_decompress(c); }
    } destroy{&cinfo};
    const auto failed = [&] {
        return failure.stopped ? stopped : tarvo::Error(failure.message).context("imagem ilegível");
    };

    if (!guarded(failure, [&] {
            jpeg_create_decompress(&cinfo);
            cinfo.progress = &progress.mgr;
            jpeg_stdio_src(&cinfo, file.get());
            jpeg_read_header(&cinfo, TRUE);
        }))
        return failed();

    const tarvo::PictureSize size{cinfo.image_width, cinfo.image_height,
                                  static_cast<std::uint64_t>(std::max(cinfo.num_components, 1))};
    if (auto fits = tarvo::check_picture(size); !fits) return fits.error().context("imagem");
    const QSize full(static_cast<int>(size.width), static_cast<int>(size.height));
    QSize target = full;
    if (bound.isValid() && !bound.isEmpty() && (full.width() > bound.width() || full.height() > bound.height()))
        target = full.scaled(bound, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));

    const bool grey = cinfo.jpeg_color_space == JCS_GRAYSCALE;
    const bool cmyk = cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
    cinfo.out_color_space = grey ? JCS_GRAYSCALE
                            : cmyk ? JCS_CMYK
                                   : (QSysInfo::ByteOrder == QSysInfo::LittleEndian ? JCS_EXT_BGRX : JCS_EXT_XRGB);
    cinfo.scale_num = static_cast<unsigned>(scale_eighths(full, target));
    cinfo.scale_denom = 8;
    if (!guarded(failure, [&] { jpeg_calc_output_dimensions(&cinfo); })) return failed();

    QImage image(static_cast<int>(cinfo.output_width), static_cast<int>(cinfo.output_height),
                 grey ? QImage::Format_Grayscale8 : QImage::Format_RGB32);
    if (image.isNull()) return tarvo::Error("sem memória para a imagem");
    uchar* const bits = image.bits();
    const qsizetype line = image.bytesPerLine();
    if (!guarded(failure, [&] {
            jpeg_start_decompress(&cinfo);
            while (cinfo.output_scanline < cinfo.output_height) {
                JSAMPROW row = bits + line * cinfo.output_scanline;
                jpeg_read_scanlines(&cinfo, &row, 1);
            }
        }))
        return failed();

    if (cmyk) cmyk_to_rgb(image);
    if (image.size() != target) image = image.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    if (image.format() != QImage::Format_RGB32) image = image.convertToFormat(QImage::Format_RGB32);
    return image;
}

}  // namespace app
