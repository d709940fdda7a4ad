// The icon set embedded as resources (":/icons/<name>.svg") and drawn in any
// colour, for QML as "image://icon/<name>?color=rrggbb". An engine that loads
// Tarvo.Theme's Icon (directly or through a module importing it) needs
// add_icon_provider first.
#pragma once

#include <QColor>
#include <QImage>
#include <QQuickImageProvider>
#include <QSize>
#include <QString>

class QQmlEngine;

#include "platform/result.h"

namespace app::theme {

// The SVG text of an icon with its stroke colour set to `color`.
tarvo::Result<QByteArray> icon_svg(const QString& name, const QColor& color);

// Draws an icon into a transparent image of the given size; `color`'s alpha
// becomes the icon's opacity.
tarvo::Result<QImage> icon_image(const QString& name, const QColor& color, QSize size);

// Serves "<name>?color=<hex>" ids: hex is rrggbb or aarrggbb, with or without
// a leading '#'. An unknown name or colour gives a transparent image, never
// a broken one, so a typo shows as a gap and not as an error dialog.
class IconProvider : public QQuickImageProvider {
public:
    IconProvider();
    QImage requestImage(const QString& id, QSize* size, const QSize& requested) override;
};

// Gives `engine` the "icon" image provider.
void add_icon_provider(QQmlEngine& engine);

}  // namespace app::theme
