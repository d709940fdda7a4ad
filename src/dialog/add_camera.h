// The add/edit camera dialog: owns its whole state (scan rows, ticked rows,
// known hosts, the camera being edited, the status line, the eight form
// inputs and the scanning/busy/advanced flags). QML draws it from its
// properties, all notified by `changed` (the inputs and the rows model
// notify their own changes), and calls its invokable methods. It reports
// its result through `dialog_event`.
//
//   auto* d = new dialog::AddCamera(camera, password, known_hosts, parent);
//   connect(d, &dialog::AddCamera::dialog_event, ...);
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <QAbstractListModel>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include "dialog/event.h"
#include "dialog/form.h"
#include "dialog/input.h"
#include "dialog/outcome.h"
#include "dialog/rows_model.h"
#include "discovery/found.h"
#include "store/records.h"

namespace dialog {

class AddCamera : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(AddCamera)
    QML_UNCREATABLE("The dialog is made by the root view")

    Q_PROPERTY(bool editing READ is_editing CONSTANT)
    Q_PROPERTY(QAbstractListModel* rows READ rows_model CONSTANT)
    Q_PROPERTY(int selectedCount READ selected_count NOTIFY changed)
    Q_PROPERTY(bool statusShown READ status_shown NOTIFY changed)
    Q_PROPERTY(bool statusOk READ status_ok NOTIFY changed)
    Q_PROPERTY(QString statusText READ status_text NOTIFY changed)
    Q_PROPERTY(bool scanning READ scanning NOTIFY changed)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    Q_PROPERTY(bool advanced READ advanced NOTIFY changed)
    // Add mode, at most one row ticked, and the host typed is a scanned
    // recorder: class holding "NVR" or "DVR", or model holding "NVD".
    Q_PROPERTY(bool importVisible READ import_visible NOTIFY changed)
    Q_PROPERTY(dialog::Input* name READ name CONSTANT)
    Q_PROPERTY(dialog::Input* host READ host CONSTANT)
    Q_PROPERTY(dialog::Input* user READ user CONSTANT)
    Q_PROPERTY(dialog::Input* password READ password CONSTANT)
    Q_PROPERTY(dialog::Input* channel READ channel CONSTANT)
    Q_PROPERTY(dialog::Input* rtspPort READ rtsp_port CONSTANT)
    Q_PROPERTY(dialog::Input* httpPort READ http_port CONSTANT)
    Q_PROPERTY(dialog::Input* customUrl READ custom_url CONSTANT)

public:
    // Add mode without `camera`, edit mode with it. The inputs start from
    // the camera (add mode: empty, user "admin", channel "1", ports 554 and
    // 80) and the password; the advanced section starts open when the edited
    // camera has a custom URL or an RTSP port other than 554. `known` lists
    // the hosts of the stored cameras.
    AddCamera(std::optional<store::Camera> camera, std::optional<std::string> password, std::vector<std::string> known,
              QObject* parent = nullptr);

    // The input's text without leading and trailing white space.
    static std::string val(const Input& input);
    // Replaces the input's whole text.
    static void set(Input& input, const QString& text);

    // The form read into a camera and its password (dialog::read_form), or
    // the error "Informe o IP da câmera". Edit mode keeps the camera's id.
    tarvo::Result<FormCamera> camera() const;

    // A click on a scan row: ticks or unticks the IP and clears the status
    // line. When exactly one row is ticked afterwards the form is filled
    // from it (host, HTTP port, channel "1", and its model as name unless
    // the user typed another name) and the password takes the focus.
    Q_INVOKABLE void select(const QString& ip);
    // "adv": opens or closes the advanced section.
    Q_INVOKABLE void toggle_advanced();
    // "close": reports DialogEvent::Close.
    Q_INVOKABLE void close();

    // Merges one discovery reply into the rows.
    void add_found(const discovery::Found& reply);

    // State, read-only; the operations above and the dialog's network work
    // change it.
    const std::vector<Row>& rows() const { return rows_.rows(); }
    const std::vector<std::string>& selected() const { return selected_; }
    const std::vector<std::string>& known() const { return known_; }
    const std::optional<store::Camera>& editing() const { return editing_; }
    const std::optional<Status>& status() const { return status_; }
    bool scanning() const { return scanning_; }
    bool busy() const { return busy_; }
    bool advanced() const { return advanced_; }
    bool batch() const { return selected_.size() > 1; }

    Input* name() const { return name_; }
    Input* host() const { return host_; }
    Input* user() const { return user_; }
    Input* password() const { return password_; }
    Input* channel() const { return channel_; }
    Input* rtsp_port() const { return rtsp_port_; }
    Input* http_port() const { return http_port_; }
    Input* custom_url() const { return custom_url_; }

    bool is_editing() const { return editing_.has_value(); }
    QAbstractListModel* rows_model() { return &rows_; }
    int selected_count() const { return static_cast<int>(selected_.size()); }
    bool status_shown() const { return status_.has_value(); }
    bool status_ok() const { return status_ && status_->ok; }
    QString status_text() const { return status_ ? QString::fromStdString(status_->text) : QString(); }
    bool import_visible() const;

signals:
    void changed();
    void dialog_event(const dialog::DialogEvent& event);

private:
    FormTexts form() const;
    void redraw() { emit changed(); }

    RowsModel rows_;
    std::vector<std::string> selected_;
    std::vector<std::string> known_;
    std::optional<store::Camera> editing_;
    std::optional<Status> status_;
    Input* name_;
    Input* host_;
    Input* user_;
    Input* password_;
    Input* channel_;
    Input* rtsp_port_;
    Input* http_port_;
    Input* custom_url_;
    bool scanning_ = false;
    bool busy_ = false;
    bool advanced_ = false;
};

}  // namespace dialog
