// The shown dashboard's state as the wall draws it, one property each with
// its own change signal. The root view sets it whole on every redraw;
// only the properties whose values differ announce a change.
//   QML: tarvo.wall.name, tarvo.wall.editing, tarvo.wall.maximized.tileId, ...
#pragma once

#include <QObject>
#include <QString>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

namespace app {

class WallState : public QObject {
    Q_OBJECT
    QML_ANONYMOUS

    // The page shows a dashboard that exists; nothing below holds otherwise.
    Q_PROPERTY(bool found READ found NOTIFY foundChanged)
    Q_PROPERTY(QString dashId READ dash_id NOTIFY dashIdChanged)
    Q_PROPERTY(QString name READ name NOTIFY nameChanged)
    Q_PROPERTY(bool favorite READ favorite NOTIFY favoriteChanged)
    Q_PROPERTY(bool editing READ editing NOTIFY editingChanged)
    // The name input exists, made with `renameText`.
    Q_PROPERTY(bool renaming READ renaming NOTIFY renamingChanged)
    Q_PROPERTY(QString renameText READ rename_text NOTIFY renameTextChanged)
    Q_PROPERTY(bool picker READ picker NOTIFY pickerChanged)
    // No tile fits any more; `fullText` says so.
    Q_PROPERTY(bool full READ full NOTIFY fullChanged)
    Q_PROPERTY(QString fullText READ full_text CONSTANT)
    // The tile being dragged, or "".
    Q_PROPERTY(QString dragTile READ drag_tile NOTIFY dragTileChanged)
    Q_PROPERTY(int tileCount READ tile_count NOTIFY tileCountChanged)
    // {tileId, cameraId, cameraName, quality} of the maximised tile; empty when none.
    Q_PROPERTY(QVariantMap maximized READ maximized NOTIFY maximizedChanged)
    // {tileId, x, y, quality} of the open tile menu (x, y in window pixels); empty when none.
    Q_PROPERTY(QVariantMap menu READ menu NOTIFY menuChanged)

public:
    struct Values {
        bool found = false;
        QString dash_id;
        QString name;
        bool favorite = false;
        bool editing = false;
        bool renaming = false;
        QString rename_text;
        bool picker = false;
        bool full = false;
        QString drag_tile;
        int tile_count = 0;
        QVariantMap maximized;
        QVariantMap menu;
    };

    using QObject::QObject;

    // Takes `next`; emits the change signal of every value that differs.
    void set(Values next);
    const Values& values() const { return v_; }

    bool found() const { return v_.found; }
    QString dash_id() const { return v_.dash_id; }
    QString name() const { return v_.name; }
    bool favorite() const { return v_.favorite; }
    bool editing() const { return v_.editing; }
    bool renaming() const { return v_.renaming; }
    QString rename_text() const { return v_.rename_text; }
    bool picker() const { return v_.picker; }
    bool full() const { return v_.full; }
    QString full_text() const;
    QString drag_tile() const { return v_.drag_tile; }
    int tile_count() const { return v_.tile_count; }
    QVariantMap maximized() const { return v_.maximized; }
    QVariantMap menu() const { return v_.menu; }

Q_SIGNALS:
    void foundChanged();
    void dashIdChanged();
    void nameChanged();
    void favoriteChanged();
    void editingChanged();
    void renamingChanged();
    void renameTextChanged();
    void pickerChanged();
    void fullChanged();
    void dragTileChanged();
    void tileCountChanged();
    void maximizedChanged();
    void menuChanged();

private:
    Values v_;
};

}  // namespace app
