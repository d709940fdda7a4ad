// One text input of the dialog's form: it owns its text, a placeholder
// shown while the text is empty, whether what is typed is hidden, and a
// request for the keyboard focus. QML binds a text field to it:
//
//   TInput { text: input.text; onTextEdited: input.text = text
//            placeholderText: input.placeholder; masked: input.masked }
#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace dialog {

class Input : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(Input)
    QML_UNCREATABLE("Inputs belong to a dialog")
    Q_PROPERTY(QString text READ text WRITE set_text NOTIFY text_changed)
    Q_PROPERTY(QString placeholder READ placeholder CONSTANT)
    Q_PROPERTY(bool masked READ masked CONSTANT)

public:
    Input(QString text, QString placeholder, bool masked, QObject* parent = nullptr);

    const QString& text() const { return text_; }
    // Replaces the whole text.
    void set_text(const QString& text);
    const QString& placeholder() const { return placeholder_; }
    bool masked() const { return masked_; }

    // Asks the field drawn for this input to take the keyboard focus.
    void focus();

signals:
    void text_changed();
    void focus_requested();

private:
    QString text_;
    QString placeholder_;
    bool masked_;
};

}  // namespace dialog
