// The item that draws a VideoView's picture, stretched to the box its zoom
// and centre give it, and turns mouse, wheel and pinch input into the view's
// input. It redraws when the view has a new picture or changed its zoom,
// centre or aspect, and uploads the picture only when it is a new one.
#pragma once

#include <atomic>
#include <optional>

#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

#include "video/video_view.h"

namespace video {

class VideoSurface : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(video::VideoView* view READ view WRITE set_view NOTIFY view_changed)

public:
    explicit VideoSurface(QQuickItem* parent = nullptr);
    ~VideoSurface() override;

    VideoView* view() const { return view_; }
    void set_view(VideoView* view);

    // The picture's box in item coordinates, as last drawn.
    QRectF picture_rect() const;

    // How the last picture was drawn: converted to RGB in the shader, or on
    // the CPU (software scene graph, no OpenGL, or a layout the shader path
    // does not take).
    enum class Path { none, shader, cpu };
    Path drawn_with() const { return path_.load(); }
    // Pictures uploaded so far: one per new picture, none for a redraw of
    // the same picture (zoom, pan, resize).
    std::uint64_t uploads() const { return uploads_.load(); }

signals:
    void view_changed();
    // A press that started a pan (the picture is zoomed) ended where it
    // began: a click. Presses that start no pan are left to the items below,
    // which see their clicks themselves.
    void clicked();
    // A double click while the picture takes the presses (zoomed).
    void double_clicked();

protected:
    QSGNode* updatePaintNode(QSGNode* old, UpdatePaintNodeData*) override;
    void geometryChange(const QRectF& now, const QRectF& old) override;
    void itemChange(ItemChange change, const ItemChangeData& value) override;
    void releaseResources() override;

    bool event(QEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void mouseUngrabEvent() override;
    void hoverMoveEvent(QHoverEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;

private:
    void write_bounds();
    void view_state_changed();

    QPointer<VideoView> view_;
    std::optional<QPointF> press_at_;  // scene position of the press this item took
    std::uint64_t uploaded_serial_ = 0;
    // Render thread: the kind of the node drawn, and the pictures a CPU node
    // took over from a shader node that could not draw them.
    struct Shape {
        AVPixelFormat format;
        int width, height;
        bool operator==(const Shape&) const = default;
    };
    bool shader_node_ = false;
    std::optional<Shape> fallback_for_;
    std::atomic<Path> path_{Path::none};
    std::atomic<std::uint64_t> uploads_{0};
};

}  // namespace video
