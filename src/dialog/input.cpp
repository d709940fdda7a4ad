/*
 * Holds one form field's text and reports changes and focus requests to QML through signals.
 */
#include "dialog/input.h"

namespace dialog {

Input::Input(QString text, QString placeholder, bool masked, QObject* parent)
    : QObject(parent), text_(std::move(text)), placeholder_(std::move(placeholder)), masked_(masked) {}

void Input::set_text(const QString& text) {
    // Writing back an equal text emits nothing, which ends the two-way binding's loop.
    if (text == text_) return;
    text_ = text;
    emit text_changed();
}

void Input::focus() { emit focus_requested(); }

}  // namespace dialog
