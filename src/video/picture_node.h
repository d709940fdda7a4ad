// Scene-graph nodes that draw a decoded picture stretched to a rectangle.
// YuvNode keeps the picture's planes as textures of their own (Y and CbCr,
// or Y, Cb and Cr) and converts to RGB in a shader; RgbNode converts on the
// CPU (libswscale) and serves scene graphs without OpenGL, such as the
// software one. Both live on the render thread and upload only when handed
// a new picture.
#pragma once

#include <optional>

#include <QRectF>
#include <QSGNode>

#include "stream/types/frame.h"
#include "video/colour.h"

class QQuickWindow;
class QSGTexture;
class QSGImageNode;
struct SwsContext;

namespace video {

// The colour matrix a picture needs.
struct Colour {
    Coefficients coefficients = Coefficients::bt601;
    bool full_range = false;
    bool operator==(const Colour&) const = default;
};

class PictureNode : public QSGNode {
public:
    // Uploads `frame`; false when this node cannot draw its format, the
    // caller then tries another node.
    virtual bool upload(const stream::Frame& frame) = 0;
    // Where the picture goes, in item coordinates.
    virtual void set_rect(const QRectF& rect) = 0;
};

class YuvNode : public PictureNode {
public:
    // Whether the window's scene graph runs on an OpenGL context that has
    // one- and two-channel textures. Call on the render thread.
    static bool supported(QQuickWindow* window);

    explicit YuvNode(QQuickWindow* window);
    ~YuvNode() override;

    bool upload(const stream::Frame& frame) override;
    void set_rect(const QRectF& rect) override;

private:
    bool upload_plane(int index, const std::uint8_t* data, int stride, int width, int height,
                      int channels);

    QQuickWindow* window_;
    QSGGeometryNode* child_;
    std::optional<Colour> colour_;  // of the material's matrix; none before the first picture
    std::optional<QRectF> rect_;  // of the geometry
    bool new_texture_ = false;    // a plane got a new texture since the material was last marked
    struct PlaneTexture {
        unsigned id = 0;  // GL texture
        int width = 0, height = 0, channels = 0;
        QSGTexture* texture = nullptr;
    } planes_[3];
};

class RgbNode : public PictureNode {
public:
    explicit RgbNode(QQuickWindow* window);
    ~RgbNode() override;

    bool upload(const stream::Frame& frame) override;
    void set_rect(const QRectF& rect) override;

private:
    QQuickWindow* window_;
    QSGImageNode* child_;
    // The conversion sws_ is set up for.
    struct Conversion {
        int width = 0, height = 0;
        AVPixelFormat format = AV_PIX_FMT_NONE;
        Colour colour;
        bool operator==(const Conversion&) const = default;
    } conversion_;
    SwsContext* sws_ = nullptr;
};

}  // namespace video
