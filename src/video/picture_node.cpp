/*
 * Puts a decoded frame on screen through one of two nodes, each with a single child that does the
 * drawing. YuvNode copies the planes into GL textures, points its material at them, and the shader
 * class passes matrix, plane count and textures on when the scene graph renders. RgbNode runs the
 * frame through libswscale into an image and makes a texture of that. Both remember what they were
 * last set up for, so a run of like pictures repeats only the pixel work. Call upload before
 * set_rect, since RgbNode takes its source rectangle from the current texture.
 */
#include "video/picture_node.h"

#include <cstring>
#include <utility>

#include <QImage>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QQuickWindow>
#include <QSGGeometry>
#include <QSGImageNode>
#include <QSGMaterial>
#include <QSGMaterialShader>
#include <QSGRendererInterface>
#include <QSGTexture>
#include <QtQuick/qsgtexture_platform.h>

extern "C" {
#include <libswscale/swscale.h>
}

#include "video/colour.h"

#ifndef GL_R8
// These enums are defined here only where the GL headers in use lack them.
#define GL_R8 0x8229
#endif
#ifndef GL_RG8
#define GL_RG8 0x822B
#endif
#ifndef GL_RG
#define GL_RG 0x8227
#endif
#ifndef GL_RED
#define GL_RED 0x1903
#endif
#ifndef GL_UNPACK_ROW_LENGTH
#define GL_UNPACK_ROW_LENGTH 0x0CF2
#endif

namespace video {

namespace {

class YuvMaterial : public QSGMaterial {
public:
    // The picture is opaque, so the renderer need not blend it with what lies behind.
    YuvMaterial() { setFlag(Blending, false); }

    QSGMaterialType* type() const override {
        // The address of this static identifies the material class, so all instances must share
        // it; the scene graph uses it to find the shader to reuse.
        static QSGMaterialType t;
        return &t;
    }
    QSGMaterialShader* createShader(QSGRendererInterface::RenderMode) const override;
    // The scene graph compares only materials of the same type, which makes the cast valid. A
    // result of 0 means both can be drawn with the same state, so whatever affects drawing has to
    // be compared here; an absent plane counts as key 0.
    int compare(const QSGMaterial* other) const override {
        const auto* o = static_cast<const YuvMaterial*>(other);
        for (int i = 0; i < 3; ++i) {
            const qint64 a = planes[i] ? planes[i]->comparisonKey() : 0;
            const qint64 b = o->planes[i] ? o->planes[i]->comparisonKey() : 0;
            if (a != b) return a < b ? -1 : 1;
        }
        if (plane_count != o->plane_count) return plane_count < o->plane_count ? -1 : 1;
        return std::memcmp(matrix.data(), o->matrix.data(), sizeof(float) * 16);
    }

    // Borrowed from the YuvNode, which deletes them; the material never does.
    QSGTexture* planes[3] = {nullptr, nullptr, nullptr};
    int plane_count = 2;
    // A starting value only: the node's colour_ is empty at first, so its first successful upload
    // replaces this matrix.
    std::array<float, 16> matrix = yuv_to_rgb(Coefficients::bt601, false);
};

class YuvShader : public QSGMaterialShader {
public:
    YuvShader() {
        setShaderFileName(VertexStage, QStringLiteral(":/qt/qml/Tarvo/Video/shaders/yuv.vert.qsb"));
        setShaderFileName(FragmentStage, QStringLiteral(":/qt/qml/Tarvo/Video/shaders/yuv.frag.qsb"));
    }

    // Layout of the uniform block: qt_Matrix, colorMatrix, qt_Opacity, planes.
    bool updateUniformData(RenderState& state, QSGMaterial* now, QSGMaterial* old) override {
        QByteArray* buf = state.uniformData();
        bool changed = false;
        if (state.isMatrixDirty()) {
            const QMatrix4x4 m = state.combinedMatrix();
            std::memcpy(buf->data(), m.constData(), 64);
            changed = true;
        }
        const auto* mat = static_cast<YuvMaterial*>(now);
        const auto* prev = static_cast<YuvMaterial*>(old);
        // Without a previous material there is nothing to compare with, so matrix and plane count
        // are both written. The matrix fills bytes 64 to 127, the opacity 128 to 131 and the plane
        // count 132 to 135; these offsets must match the shader's block.
        if (!prev || prev->matrix != mat->matrix || prev->plane_count != mat->plane_count) {
            std::memcpy(buf->data() + 64, mat->matrix.data(), 64);
            const qint32 planes = mat->plane_count;
            std::memcpy(buf->data() + 132, &planes, 4);
            changed = true;
        }
        if (state.isOpacityDirty()) {
            const float opacity = state.opacity();
            std::memcpy(buf->data() + 128, &opacity, 4);
            changed = true;
        }
        return changed;
    }

    void updateSampledImage(RenderState& state, int binding, QSGTexture** texture, QSGMaterial* now,
                            QSGMaterial*) override {
        const auto* mat = static_cast<YuvMaterial*>(now);
        // Samplers start at binding 1: binding 1 reads planes[0] and binding 3 reads planes[2].
        const int index = binding - 1;
        if (index < 0 || index > 2) return;
        // With two planes the third sampler reads the CbCr plane again; the
        // shader ignores it.
        QSGTexture* t = mat->planes[index] ? mat->planes[index] : mat->planes[1];
        if (t) t->commitTextureOperations(state.rhi(), state.resourceUpdateBatch());
        *texture = t;
    }
};

QSGMaterialShader* YuvMaterial::createShader(QSGRendererInterface::RenderMode) const {
    return new YuvShader;
}

// These formats all have 8-bit samples and chroma halved in both directions, which the plane sizes
// and channel counts in YuvNode::upload rely on. A format added here needs its layout handled
// there too.
bool yuv_format(AVPixelFormat f) {
    return f == AV_PIX_FMT_NV12 || f == AV_PIX_FMT_YUV420P || f == AV_PIX_FMT_YUVJ420P;
}

}  // namespace

bool YuvNode::supported(QQuickWindow* window) {
    if (!window || !window->rendererInterface()) return false;
    if (window->rendererInterface()->graphicsApi() != QSGRendererInterface::OpenGL) return false;
    // The version and extension checks need a current context, so a call made without one reports
    // no support even if the window uses OpenGL.
    QOpenGLContext* ctx = QOpenGLContext::currentContext();
    if (!ctx) return false;
    const int major = ctx->format().majorVersion();
    if (ctx->isOpenGLES()) return major >= 3;
    return major >= 3 || ctx->hasExtension(QByteArrayLiteral("GL_ARB_texture_rg"));
}

// The four vertices form the rectangle that set_rect fills in. The flags make the child delete its
// geometry and material, and the child itself goes with this node.
YuvNode::YuvNode(QQuickWindow* window) : window_(window), child_(new QSGGeometryNode) {
    auto* geometry = new QSGGeometry(QSGGeometry::defaultAttributes_TexturedPoint2D(), 4);
    child_->setGeometry(geometry);
    child_->setFlag(QSGNode::OwnsGeometry);
    child_->setMaterial(new YuvMaterial);
    child_->setFlag(QSGNode::OwnsMaterial);
    appendChildNode(child_);
}

YuvNode::~YuvNode() {
    QOpenGLContext* ctx = QOpenGLContext::currentContext();
    for (PlaneTexture& p : planes_) {
        // The QSGTexture only wraps the GL texture and does not own it, so the wrapper and the id
        // are released separately.
        delete p.texture;
        // Without a current context the window's context is gone, and the
        // textures with it.
        if (p.id != 0 && ctx) ctx->functions()->glDeleteTextures(1, &p.id);
    }
}

bool YuvNode::upload_plane(int index, const std::uint8_t* data, int stride, int width, int height,
                           int channels) {
    // GL takes the row length in pixels, not bytes, so the stride must be a positive whole number
    // of pixels that covers the width. A CbCr plane 960 wide with a stride of 1920 bytes passes as
    // 1920 / 2 = 960. A refusal makes upload fail, and the caller turns to the CPU node.
    if (stride <= 0 || stride % channels != 0 || stride / channels < width) return false;
    QOpenGLContext* ctx = QOpenGLContext::currentContext();
    if (!ctx) return false;
    QOpenGLFunctions* f = ctx->functions();
    PlaneTexture& p = planes_[index];

    GLint previous = 0;
    f->glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
    // Storage is allocated only for a first picture or a changed size or channel count; otherwise
    // the pixels are overwritten in place.
    const bool fresh = p.id == 0 || p.width != width || p.height != height || p.channels != channels;
    if (p.id == 0) f->glGenTextures(1, &p.id);
    f->glBindTexture(GL_TEXTURE_2D, p.id);
    // With the default alignment of 4, GL would take rows of 962 bytes to be 964 apart and skew
    // the picture.
    f->glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    f->glPixelStorei(GL_UNPACK_ROW_LENGTH, stride / channels);
    const GLenum format = channels == 1 ? GL_RED : GL_RG;
    if (fresh) {
        f->glTexImage2D(GL_TEXTURE_2D, 0, channels == 1 ? GL_R8 : GL_RG8, width, height, 0, format,
                        GL_UNSIGNED_BYTE, data);
        f->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        f->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        f->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        f->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    } else {
        f->glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width, height, format, GL_UNSIGNED_BYTE, data);
    }
    // Leave the unpack state and binding as the scene graph expects them.
    f->glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    f->glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    f->glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(previous));

    if (fresh) {
        // The wrapper's size is fixed when it is made, so a resized plane needs a new one even
        // though the GL id stays the same.
        delete p.texture;
        p.texture = QNativeInterface::QSGOpenGLTexture::fromNative(p.id, window_, QSize(width, height),
                                                                  QQuickWindow::TextureIsOpaque);
        p.texture->setFiltering(QSGTexture::Linear);
        p.texture->setHorizontalWrapMode(QSGTexture::ClampToEdge);
        p.texture->setVerticalWrapMode(QSGTexture::ClampToEdge);
        p.width = width;
        p.height = height;
        p.channels = channels;
        new_texture_ = true;
    }
    return true;
}

bool YuvNode::upload(const stream::Frame& frame) {
    const AVPixelFormat format = frame.format();
    if (!yuv_format(format)) return false;
    const int w = frame.width(), h = frame.height();
    if (w <= 0 || h <= 0) return false;
    // Chroma sizes round up so that an odd last column or row keeps its samples: 1919x1079 has
    // chroma planes of 960x540.
    const int cw = (w + 1) / 2, ch = (h + 1) / 2;
    const bool nv12 = format == AV_PIX_FMT_NV12;
    bool ok = upload_plane(0, frame.data(0), frame.stride(0), w, h, 1);
    if (nv12) {
        ok = ok && upload_plane(1, frame.data(1), frame.stride(1), cw, ch, 2);
    } else {
        ok = ok && upload_plane(1, frame.data(1), frame.stride(1), cw, ch, 1) &&
             upload_plane(2, frame.data(2), frame.stride(2), cw, ch, 1);
    }
    if (!ok) return false;

    // New pixels in the same textures need no change of the material; new
    // textures, plane layout or colour matrix do. (A new texture may sit at
    // the address of the one it replaced.)
    auto* material = static_cast<YuvMaterial*>(child_->material());
    // NV12 leaves the third entry null even if planes_[2] still holds a texture from an earlier
    // three-plane picture.
    QSGTexture* const planes[3] = {planes_[0].texture, planes_[1].texture, nv12 ? nullptr : planes_[2].texture};
    const int plane_count = nv12 ? 2 : 3;
    const Colour colour{coefficients(frame.av()->colorspace, h), frame.full_range()};
    bool dirty = std::exchange(new_texture_, false);
    for (int i = 0; i < 3; ++i) {
        if (material->planes[i] == planes[i]) continue;
        material->planes[i] = planes[i];
        dirty = true;
    }
    if (material->plane_count != plane_count) {
        material->plane_count = plane_count;
        dirty = true;
    }
    // An empty colour_ differs from every colour, so the first picture always sets the matrix.
    if (colour_ != colour) {
        colour_ = colour;
        material->matrix = yuv_to_rgb(colour.coefficients, colour.full_range);
        dirty = true;
    }
    if (dirty) child_->markDirty(QSGNode::DirtyMaterial);
    return true;
}

void YuvNode::set_rect(const QRectF& rect) {
    // The rectangle may be set on every paint; the vertices are rewritten only when it moves or
    // changes size.
    if (rect == rect_) return;
    rect_ = rect;
    QSGGeometry::updateTexturedRectGeometry(child_->geometry(), rect, QRectF(0, 0, 1, 1));
    child_->markDirty(QSGNode::DirtyGeometry);
}

// The window creates the image node so that it suits the scene graph in use, the software one
// included.
RgbNode::RgbNode(QQuickWindow* window) : window_(window), child_(window->createImageNode()) {
    child_->setOwnsTexture(true);
    child_->setFiltering(QSGTexture::Linear);
    appendChildNode(child_);
}

// The context is null if no conversion was ever set up, which sws_freeContext accepts.
RgbNode::~RgbNode() { sws_freeContext(sws_); }

bool RgbNode::upload(const stream::Frame& frame) {
    const AVFrame* av = frame.av();
    const int w = frame.width(), h = frame.height();
    if (w <= 0 || h <= 0) return false;
    AVPixelFormat format = frame.format();
    const bool full = frame.full_range();
    // The J formats only say "full range"; state the range explicitly below
    // instead, which libswscale prefers.
    if (format == AV_PIX_FMT_YUVJ420P) format = AV_PIX_FMT_YUV420P;
    // Built after the J format has been replaced, so full-range YUVJ420P and YUV420P pictures of
    // equal size and coefficients share one setup.
    const Conversion conversion{w, h, format, Colour{coefficients(av->colorspace, h), full}};
    if (!sws_ || conversion != conversion_) {
        // The call frees the old context if it cannot be reused, so its result must replace sws_
        // even when null; the next upload then tries again. Input and output sizes are equal, so
        // the picture keeps its dimensions.
        sws_ = sws_getCachedContext(sws_, w, h, format, w, h, AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr,
                                    nullptr, nullptr);
        if (!sws_) return false;
        const int space = conversion.colour.coefficients == Coefficients::bt709 ? SWS_CS_ITU709 : SWS_CS_ITU601;
        // The source range follows the frame, while the RGB output is always full range.
        // Brightness 0 with contrast and saturation at 1 << 16, which is 1.0 in 16.16 fixed point,
        // leaves the picture unadjusted.
        sws_setColorspaceDetails(sws_, sws_getCoefficients(space), full ? 1 : 0,
                                 sws_getCoefficients(SWS_CS_DEFAULT), 1, 0, 1 << 16, 1 << 16);
        conversion_ = conversion;
    }
    // RGB32 pixels are 32-bit words that lie in memory as B, G, R, A on little-endian machines,
    // matching the BGRA output above.
    QImage image(w, h, QImage::Format_RGB32);
    if (image.isNull()) return false;
    uint8_t* dst[4] = {image.bits(), nullptr, nullptr, nullptr};
    int dst_stride[4] = {static_cast<int>(image.bytesPerLine()), 0, 0, 0};
    // The return value is the number of rows written, so anything but h counts as a failure and
    // the previous texture stays in place.
    if (sws_scale(sws_, av->data, av->linesize, 0, h, dst, dst_stride) != h) return false;
    QSGTexture* texture = window_->createTextureFromImage(image, QQuickWindow::TextureIsOpaque);
    if (!texture) return false;
    texture->setFiltering(QSGTexture::Linear);
    child_->setTexture(texture);  // the node owns it and drops the previous one
    child_->markDirty(QSGNode::DirtyMaterial);
    return true;
}

void RgbNode::set_rect(const QRectF& rect) {
    child_->setRect(rect);
    // The source rectangle is in texture pixels here, not in 0..1 as for YuvNode, so it has to
    // follow the size of the latest upload. Without a texture it is empty.
    child_->setSourceRect(QRectF(QPointF(0, 0), child_->texture() ? QSizeF(child_->texture()->textureSize()) : QSizeF()));
}

}  // namespace video
