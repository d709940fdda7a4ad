// The add/edit camera dialog: owns its whole state (scan rows, ticked rows,
// known hosts, the camera being edited, the status line, the eight form
// inputs and the scanning/busy/advanced flags). QML draws it from its
// properties, each with its own change signal emitted only when its value
// changed, from the rows model (changed row by row) and from the inputs,
// and calls its invokable methods. It reports
// its result through `dialog_event`. Its network work (scan, test, batch
// save, import) runs on stream::RUNTIME and comes back through the bridge;
// deleting the dialog cancels the UI side of it, and what still runs on the
// runtime ends by itself with its result discarded.
//
//   auto* d = dialog::AddCamera::open(camera, password, known_hosts, parent);
//   connect(d, &dialog::AddCamera::dialog_event, ...);
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <boost/asio/awaitable.hpp>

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
#include "platform/bridge/bridge.h"
#include "stream/runtime.h"
#include "store/records.h"

namespace dialog {

class AddCamera : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(AddCamera)
    QML_UNCREATABLE("The dialog is made by the root view")

    Q_PROPERTY(bool editing READ is_editing CONSTANT)
    Q_PROPERTY(QAbstractListModel* rows READ rows_model CONSTANT)
    Q_PROPERTY(int selectedCount READ selected_count NOTIFY selectedCountChanged)
    Q_PROPERTY(bool statusShown READ status_shown NOTIFY statusShownChanged)
    Q_PROPERTY(bool statusOk READ status_ok NOTIFY statusOkChanged)
    Q_PROPERTY(QString statusText READ status_text NOTIFY statusTextChanged)
    Q_PROPERTY(bool scanning READ is_scanning NOTIFY scanningChanged)
    Q_PROPERTY(bool busy READ is_busy NOTIFY busyChanged)
    Q_PROPERTY(bool advanced READ is_advanced NOTIFY advancedChanged)
    // Add mode, at most one row ticked, and the host typed is a scanned
    // recorder: class holding "NVR" or "DVR", or model holding "NVD".
    Q_PROPERTY(bool importVisible READ import_visible NOTIFY importVisibleChanged)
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
    // camera has a custom URL or an RTSP port other than 554. Credentials
    // written in the edited camera's URL move into an empty user or password
    // input; the URL input shows it without them. `known` lists the hosts of
    // the stored cameras.
    // Builds the dialog without starting anything.
    AddCamera(std::optional<store::Camera> camera, std::optional<std::string> password, std::vector<std::string> known,
              QObject* parent = nullptr);
    // Builds the dialog and, in add mode, starts a network scan at once, so
    // it is scanning when first drawn.
    static AddCamera* open(std::optional<store::Camera> camera, std::optional<std::string> password,
                           std::vector<std::string> known, QObject* parent = nullptr);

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
    // Ignored while `busy`: the ticks stay as the running job took them.
    Q_INVOKABLE void select(const QString& ip);
    // "adv": opens or closes the advanced section.
    Q_INVOKABLE void toggle_advanced();
    // "close": reports DialogEvent::Close.
    Q_INVOKABLE void close();

    // Merges one discovery reply into the rows.
    void add_found(const discovery::Found& reply);

    // Starts a 4 s discovery run whose replies are merged as they arrive;
    // `scanning` holds until it is over. Rows are only ever added.
    void scan();
    // "rescan": a new scan, unless one is running.
    Q_INVOKABLE void rescan();

    // "test": with two or more ticked rows, probes the main stream of each
    // ticked device at once ("Todas as {n} câmeras conectaram" or "Falhou em
    // ..."); else probes the form's camera ("Conectado · {description}" or
    // the friendly error). Stores nothing.
    Q_INVOKABLE void test();
    // "save": with two or more ticked rows, save_batch of batch() with the
    // password as typed; else reports the form's camera as Saved and done,
    // unchecked.
    Q_INVOKABLE void save();
    // Probes every camera and reads its channel titles at once; reports the
    // ones that answered as Saved (done when all did), marks their hosts
    // known and keeps only the failed rows ticked with "Falhou em ...",
    // judged against the rows ticked when it started. One row left ticked
    // fills the form as ticking it would.
    void save_batch(std::vector<store::Camera> cameras, std::string password);
    // The cameras of the ticked rows, in ticking order (dialog::batch_cameras).
    std::vector<store::Camera> batch() const;
    // "import": one camera per channel of the recorder in the form that
    // answers on its sub stream, named after its channel title; reported as
    // Saved and done, or the failure shown.
    Q_INVOKABLE void import_channels();

    // Starts `work` on the network runtime as the dialog's job (replacing a
    // running one); its result reaches `on_result` on the UI thread while
    // the dialog lives. A job that ends without a result is logged on
    // "tarvo::dialog" and shown as a failure, ending `busy`.
    template <class T, class OnResult>
    void run_job(boost::asio::awaitable<T> work, OnResult on_result);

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
    // Two or more rows ticked: the batch form.
    bool batch_mode() const { return selected_.size() > 1; }

    Input* name() const { return name_; }
    Input* host() const { return host_; }
    Input* user() const { return user_; }
    Input* password() const { return password_; }
    Input* channel() const { return channel_; }
    Input* rtsp_port() const { return rtsp_port_; }
    Input* http_port() const { return http_port_; }
    Input* custom_url() const { return custom_url_; }

    // As QML was last told (redraw()).
    bool is_editing() const { return editing_.has_value(); }
    QAbstractListModel* rows_model() { return &rows_; }
    int selected_count() const { return shown_.selected_count; }
    bool status_shown() const { return shown_.status.has_value(); }
    bool status_ok() const { return shown_.status && shown_.status->ok; }
    QString status_text() const { return shown_.status ? QString::fromStdString(shown_.status->text) : QString(); }
    bool is_scanning() const { return shown_.scanning; }
    bool is_busy() const { return shown_.busy; }
    bool is_advanced() const { return shown_.advanced; }
    bool import_visible() const { return shown_.import_visible; }

signals:
    void selectedCountChanged();
    void statusShownChanged();
    void statusOkChanged();
    void statusTextChanged();
    void scanningChanged();
    void busyChanged();
    void advancedChanged();
    void importVisibleChanged();
    void dialog_event(const dialog::DialogEvent& event);

private:
    FormTexts form() const;
    // The edited URL's user-info moved out of the custom URL input.
    void take_url_credentials();
    // With exactly one row ticked, the form filled from it.
    void fill_from_ticked();
    // The import condition on the current state.
    bool recorder_typed() const;
    // Brings the properties up to the state, announcing those that changed.
    void redraw();
    void task_lost(const std::string& why);
    void start_job(Status status);
    void fail(std::string text);
    void emit_saved(const std::vector<store::Camera>& cameras, const std::string& password, bool done);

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
    tarvo::bridge::UiTask scan_task_;
    tarvo::bridge::UiTask job_task_;
    bool scanning_ = false;
    bool busy_ = false;
    bool advanced_ = false;

    // What QML was last told.
    struct Shown {
        int selected_count = 0;
        std::optional<Status> status;
        bool scanning = false;
        bool busy = false;
        bool advanced = false;
        bool import_visible = false;
    };
    Shown shown_;
};

template <class T, class OnResult>
void AddCamera::run_job(boost::asio::awaitable<T> work, OnResult on_result) {
    job_task_ = tarvo::bridge::spawn(this, stream::RUNTIME->executor(), std::move(work),
                                     [this, on_result = std::move(on_result)](tarvo::async::Joined<T> end) mutable {
                                         if (!end.is_completed()) return task_lost(tarvo::bridge::task_failure(end));
                                         on_result(std::move(end).value());
                                     });
}

}  // namespace dialog
