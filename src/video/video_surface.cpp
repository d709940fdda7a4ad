#include "video/video_surface.h"

#include <utility>

#include <QCursor>
#include <QGuiApplication>
#include <QHoverEvent>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QQuickWindow>
#include <QStyleHints>
#include <QWheelEvent>

#include "video/picture_node.h"

namespace video {

namespace {

// Mouse wheels report steps of 15 degrees as 120 units of angle delta.
constexpr float angle_per_line = 120.0f;

}  // namespace

VideoSurface::VideoSurface(QQuickItem* parent) : QQuickItem(parent) {
    setFlag(ItemHasContents);
    setAcceptedMouseButtons(Qt::LeftButton);
    // Hover is taken only while a drag is in progress (to end it when the
    // pointer moves without the button), so that otherwise hover reaches the
    // items around the picture as if it were not there.
}

VideoSurface::~VideoSurface() = default;

void VideoSurface::set_view(VideoView* view) {
    if (view_ == view) return;
    if (view_) disconnect(view_, nullptr, this, nullptr);
    view_ = view;
    if (view_) {
        connect(view_, &VideoView::changed, this, &VideoSurface::view_state_changed);
        connect(view_, &VideoView::picture_changed, this, &QQuickItem::update);
        // A view dropped while still shown leaves an empty picture.
        connect(view_, &QObject::destroyed, this, [this] { set_view(nullptr); });
        write_bounds();
    }
    uploaded_serial_ = 0;
    view_state_changed();
    emit view_changed();
}

void VideoSurface::view_state_changed() {
    if (view_ && view_->zoomed()) {
        setCursor(Qt::OpenHandCursor);
    } else {
        unsetCursor();
    }
    update();
}

void VideoSurface::write_bounds() {
    if (!view_) return;
    const QPointF origin = mapToScene(QPointF(0, 0));
    view_->set_bounds(Bounds{static_cast<float>(origin.x()), static_cast<float>(origin.y()),
                             static_cast<float>(width()), static_cast<float>(height())});
}

void VideoSurface::geometryChange(const QRectF& now, const QRectF& old) {
    QQuickItem::geometryChange(now, old);
    write_bounds();
    update();
}

void VideoSurface::itemChange(ItemChange change, const ItemChangeData& value) {
    QQuickItem::itemChange(change, value);
    if (change == ItemSceneChange) {
        // A new window means a new scene graph: upload again.
        uploaded_serial_ = 0;
    }
}

void VideoSurface::releaseResources() { uploaded_serial_ = 0; }

QRectF VideoSurface::picture_rect() const {
    if (!view_) return {};
    const PanState& p = view_->pan();
    const Bounds local{0, 0, static_cast<float>(width()), static_cast<float>(height())};
    const Geometry g = geometry(local, p.aspect, p.zoom);
    return QRectF(g.W / 2 - g.zw * p.cx, g.H / 2 - g.zh * p.cy, g.zw, g.zh);
}

QSGNode* VideoSurface::updatePaintNode(QSGNode* old, UpdatePaintNodeData*) {
    auto* node = static_cast<PictureNode*>(old);
    if (!view_ || !view_->picture()) {
        delete node;
        uploaded_serial_ = 0;
        path_ = Path::none;
        return nullptr;
    }
    const stream::Frame& frame = *view_->picture();
    const Shape shape{frame.format(), frame.width(), frame.height()};
    // A CPU node standing in for the shader path serves pictures of the
    // shape it was made for; another shape tries the shader path again.
    if (node && fallback_for_ && *fallback_for_ != shape) {
        delete node;
        node = nullptr;
    }
    if (!node) {
        shader_node_ = YuvNode::supported(window());
        node = shader_node_ ? static_cast<PictureNode*>(new YuvNode(window())) : new RgbNode(window());
        fallback_for_.reset();
        uploaded_serial_ = 0;
    }
    if (uploaded_serial_ != view_->picture_serial()) {
        if (!node->upload(frame)) {
            // The shader path cannot take this picture (format or layout):
            // convert it on the CPU instead.
            delete node;
            node = new RgbNode(window());
            if (!node->upload(frame)) {
                delete node;
                uploaded_serial_ = 0;
                path_ = Path::none;
                return nullptr;
            }
            if (shader_node_) fallback_for_ = shape;
            shader_node_ = false;
        }
        uploaded_serial_ = view_->picture_serial();
        ++uploads_;
        path_ = shader_node_ ? Path::shader : Path::cpu;
    }
    node->set_rect(picture_rect());
    return node;
}

bool VideoSurface::event(QEvent* e) {
    if (e->type() == QEvent::NativeGesture) {
        auto* g = static_cast<QNativeGestureEvent*>(e);
        if (view_ && g->gestureType() == Qt::ZoomNativeGesture) {
            write_bounds();
            view_->pinch(g->scenePosition(), static_cast<float>(g->value()));
            e->accept();
            return true;
        }
    }
    return QQuickItem::event(e);
}

void VideoSurface::mousePressEvent(QMouseEvent* e) {
    if (!view_ || e->button() != Qt::LeftButton) {
        e->ignore();
        return;
    }
    write_bounds();
    // Only a press that starts a pan belongs to the view; any other reaches
    // the items below (a card's click, a tile's double click).
    if (view_->left_down(e->scenePosition()) == Effect::drag_started) {
        setAcceptHoverEvents(true);
        press_at_ = e->scenePosition();
        e->accept();
    } else {
        e->ignore();
    }
}

void VideoSurface::mouseMoveEvent(QMouseEvent* e) {
    if (!view_) return;
    write_bounds();
    view_->pointer_move(e->scenePosition(), e->buttons().testFlag(Qt::LeftButton));
}

void VideoSurface::mouseReleaseEvent(QMouseEvent* e) {
    if (view_ && e->button() == Qt::LeftButton) view_->left_up();
    setAcceptHoverEvents(false);
    const auto pressed = std::exchange(press_at_, std::nullopt);
    if (pressed && e->button() == Qt::LeftButton &&
        (e->scenePosition() - *pressed).manhattanLength() < QGuiApplication::styleHints()->startDragDistance()) {
        emit clicked();
    }
}

void VideoSurface::mouseDoubleClickEvent(QMouseEvent* e) {
    // Only while the second press was ours; otherwise the items below
    // handle the double click.
    if (!press_at_ || e->button() != Qt::LeftButton) {
        e->ignore();
        return;
    }
    e->accept();
    emit double_clicked();
}

void VideoSurface::mouseUngrabEvent() {
    press_at_.reset();
    if (view_) view_->left_up();
    setAcceptHoverEvents(false);
}

void VideoSurface::hoverMoveEvent(QHoverEvent* e) {
    if (view_ && view_->pan().drag) {
        view_->pointer_move(e->scenePosition(), QGuiApplication::mouseButtons().testFlag(Qt::LeftButton));
    }
    if (!view_ || !view_->pan().drag) setAcceptHoverEvents(false);
    e->ignore();
}

void VideoSurface::wheelEvent(QWheelEvent* e) {
    if (!view_) {
        e->ignore();
        return;
    }
    write_bounds();
    Scroll s;
    s.position = {static_cast<float>(e->scenePosition().x()), static_cast<float>(e->scenePosition().y())};
    s.pixels = !e->pixelDelta().isNull();
    if (s.pixels) {
        s.dx = static_cast<float>(e->pixelDelta().x());
        s.dy = static_cast<float>(e->pixelDelta().y());
    } else {
        s.dx = static_cast<float>(e->angleDelta().x()) / angle_per_line;
        s.dy = static_cast<float>(e->angleDelta().y()) / angle_per_line;
    }
    s.command = e->modifiers().testFlag(Qt::ControlModifier);
    if (view_->scroll(s) == Effect::changed) {
        e->accept();
    } else {
        e->ignore();
    }
}

}  // namespace video
