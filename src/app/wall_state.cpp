/*
 * Swaps in the wall's whole state first and then compares old and new value by value to signal the
 * differences.
 */
#include "app/wall_state.h"

#include <utility>

#include "app/placement/tiles.h"

namespace app {

void WallState::set(Values next) {
    // The previous state is kept whole, as every comparison below needs it after v_ has been
    // replaced.
    const Values old = std::exchange(v_, std::move(next));
    // Signalled after every value is in place, so a handler reads a whole state.
    if (old.found != v_.found) emit foundChanged();
    if (old.dash_id != v_.dash_id) emit dashIdChanged();
    if (old.name != v_.name) emit nameChanged();
    if (old.favorite != v_.favorite) emit favoriteChanged();
    if (old.editing != v_.editing) emit editingChanged();
    if (old.renaming != v_.renaming) emit renamingChanged();
    if (old.rename_text != v_.rename_text) emit renameTextChanged();
    if (old.picker != v_.picker) emit pickerChanged();
    if (old.full != v_.full) emit fullChanged();
    if (old.drag_tile != v_.drag_tile) emit dragTileChanged();
    if (old.tile_count != v_.tile_count) emit tileCountChanged();
    if (old.maximized != v_.maximized) emit maximizedChanged();
    if (old.menu != v_.menu) emit menuChanged();
}

QString WallState::full_text() const {
    // The size is passed along, so the conversion does not depend on a terminating zero.
    return QString::fromUtf8(placement::full_text.data(), static_cast<qsizetype>(placement::full_text.size()));
}

}  // namespace app
