/*
 * Runs the camera form from typing and ticking to the saved result. Operations change the plain
 * state fields first and then call redraw(), which compares them with the copy QML last saw and
 * signals the differences. Network work follows one path: start_job() sets the busy state,
 * run_job() starts the work, and its callback clears busy, stores the outcome and redraws. A
 * successful import is the exception and leaves busy set. Cameras leave through dialog_event;
 * nothing is written to storage here.
 */
#include "dialog/add_camera.h"

#include <algorithm>
#include <chrono>
#include <utility>

#include "dialog/jobs.h"
#include "stream/probe.h"
#include "discovery/scan.h"
#include "platform/async/channel.h"
#include "platform/bridge/bridge.h"
#include "platform/log.h"
#include "platform/rtsp/url.h"
#include "stream/runtime.h"

namespace dialog {

namespace {

constexpr auto kScanDuration = std::chrono::seconds(4);

QString text_of(const std::string& s) { return QString::fromStdString(s); }

stream::StreamSpec main_spec(const store::Camera& camera, const std::string& password) {
    return {camera.url(store::Quality::Main), camera.user, password};
}

}  // namespace

AddCamera::AddCamera(std::optional<store::Camera> camera, std::optional<std::string> password,
                     std::vector<std::string> known, QObject* parent)
    : QObject(parent), rows_(this), known_(std::move(known)), editing_(std::move(camera)) {
    // Points into the member, because the parameter `camera` was already moved from in the
    // initializer list.
    const store::Camera* c = editing_ ? &*editing_ : nullptr;
    auto input = [&](QString text, const char* placeholder, bool masked = false) {
        return new Input(std::move(text), QString::fromUtf8(placeholder), masked, this);
    };
    name_ = input(c ? text_of(c->name) : QString(), "Ex.: Garagem");
    host_ = input(c ? text_of(c->host) : QString(), "192.168.0.10");
    user_ = input(c ? text_of(c->user) : QStringLiteral("admin"), "admin");
    password_ = input(password ? text_of(*password) : QString(), "Senha", true);
    channel_ = input(QString::number(c ? c->channel : 1u), "1");
    rtsp_port_ = input(QString::number(c ? c->rtsp_port : 554u), "554");
    http_port_ = input(QString::number(c ? c->http_port : 80u), "80");
    custom_url_ = input(c && c->custom_url ? text_of(*c->custom_url) : QString(), "rtsp://… (opcional)");
    // An HTTP port other than 80 does not open the section by itself.
    advanced_ = c && (c->custom_url || c->rtsp_port != 554);
    if (c && c->custom_url) take_url_credentials();

    // Seeds the copy QML reads, so the first redraw() does not announce a change that never
    // happened. The other fields of Shown already match a new dialog: nothing ticked, no status,
    // no rows.
    shown_.advanced = advanced_;

    // The import button follows the host as it is typed.
    connect(host_, &Input::text_changed, this, &AddCamera::redraw);
}

void AddCamera::take_url_credentials() {
    auto split = tarvo::rtsp::split_userinfo(custom_url_->text().toStdString());
    if (!split.userinfo) return;
    if (val(*user_).empty()) set(*user_, text_of(split.userinfo->user));
    // Tested untrimmed, unlike the user: blanks can be part of a password.
    if (password_->text().isEmpty()) set(*password_, text_of(split.userinfo->password));
    set(*custom_url_, text_of(split.url));
}

AddCamera* AddCamera::open(std::optional<store::Camera> camera, std::optional<std::string> password,
                           std::vector<std::string> known, QObject* parent) {
    auto* d = new AddCamera(std::move(camera), std::move(password), std::move(known), parent);
    // Signals sent during this call come before the caller can connect; a view made later reads
    // the scanning state from the properties.
    if (!d->is_editing()) d->scan();
    return d;
}

std::string AddCamera::val(const Input& input) { return trimmed(input.text()); }

void AddCamera::set(Input& input, const QString& text) { input.set_text(text); }

FormTexts AddCamera::form() const {
    return {name_->text(),    host_->text(),      user_->text(),      password_->text(),
            channel_->text(), rtsp_port_->text(), http_port_->text(), custom_url_->text()};
}

tarvo::Result<FormCamera> AddCamera::camera() const {
    // In add mode each call gets a new id from read_form, so a camera read by test() and one read
    // by save() differ in id.
    return read_form(form(), editing_ ? std::optional(editing_->id) : std::nullopt);
}

void AddCamera::select(const QString& ip_text) {
    // The running job works on the rows ticked when it started.
    if (busy_) return;
    const std::string ip = ip_text.toStdString();
    // New ticks go to the end, which keeps `selected_` in ticking order for batch().
    if (auto it = std::find(selected_.begin(), selected_.end(), ip); it != selected_.end())
        selected_.erase(it);
    else
        selected_.push_back(ip);
    status_.reset();
    rows_.mark(selected_, known_);
    fill_from_ticked();
    redraw();
}

void AddCamera::fill_from_ticked() {
    if (selected_.size() != 1) return;
    const Row* row = rows_.find(selected_.front());
    if (!row) return;
    set(*host_, text_of(row->found.ip));
    set(*http_port_, QString::number(row->found.http_port));
    set(*channel_, QStringLiteral("1"));
    const std::string typed = val(*name_);
    // A name equal to any scanned model counts as filled in by an earlier tick, so moving the tick
    // from model "A" to model "B" renames the camera, while a typed "Garagem" stays.
    const bool a_model =
        std::any_of(rows().begin(), rows().end(), [&](const Row& r) { return r.found.model == typed; });
    if (typed.empty() || a_model) set(*name_, text_of(row->found.model));
    password_->focus();
}

void AddCamera::toggle_advanced() {
    advanced_ = !advanced_;
    redraw();
}

void AddCamera::close() { emit dialog_event(DialogEvent::close()); }

void AddCamera::add_found(const discovery::Found& reply) {
    rows_.merge(reply, selected_, known_);
    // A new row can turn the host already typed into a known recorder, which changes the import
    // button.
    redraw();
}

bool AddCamera::recorder_typed() const {
    if (editing_ || selected_.size() > 1) return false;
    // Looked up by the host text and not by the tick, so an address typed by hand counts too. The
    // matches below are case-sensitive.
    const Row* row = rows_.find(val(*host_));
    if (!row) return false;
    const discovery::Found& f = row->found;
    return f.device_class.find("NVR") != std::string::npos || f.device_class.find("DVR") != std::string::npos ||
           f.model.find("NVD") != std::string::npos;
}

void AddCamera::redraw() {
    // Filled by position: the order must follow the fields of Shown, and two swapped flags would
    // still compile.
    Shown next{static_cast<int>(selected_.size()), status_, scanning_, busy_, advanced_, recorder_typed()};
    // The new copy is in place before the first signal, so a handler that reads several properties
    // sees them all up to date.
    const Shown old = std::exchange(shown_, std::move(next));
    if (old.selected_count != shown_.selected_count) emit selectedCountChanged();
    if (old.status.has_value() != shown_.status.has_value()) emit statusShownChanged();
    // A missing status counts as not ok: going from no status to a failure announces the shown
    // flag and the text, but not this one.
    if (status_ok() != (old.status && old.status->ok)) emit statusOkChanged();
    if ((old.status ? old.status->text : std::string()) != (shown_.status ? shown_.status->text : std::string()))
        emit statusTextChanged();
    if (old.scanning != shown_.scanning) emit scanningChanged();
    if (old.busy != shown_.busy) emit busyChanged();
    if (old.advanced != shown_.advanced) emit advancedChanged();
    if (old.import_visible != shown_.import_visible) emit importVisibleChanged();
}

void AddCamera::task_lost(const std::string& why) {
    // The reason goes to the log alone; lost_task_status() is not given it.
    tarvo::log::logger("tarvo::dialog")->error("{}", why);
    busy_ = false;
    status_ = lost_task_status();
    redraw();
}

// Does not redraw: callers do so once run_job() has been called.
void AddCamera::start_job(Status status) {
    busy_ = true;
    status_ = std::move(status);
}

void AddCamera::fail(std::string text) {
    status_ = Status{false, std::move(text)};
    busy_ = false;
    redraw();
}

void AddCamera::emit_saved(const std::vector<store::Camera>& cameras, const std::string& password, bool done) {
    std::vector<std::pair<store::Camera, std::string>> pairs;
    // One password serves the whole list, whether ticked devices or the channels of a recorder.
    for (const store::Camera& c : cameras) pairs.emplace_back(c, password);
    emit dialog_event(DialogEvent::saved(std::move(pairs), done));
}

void AddCamera::scan() {
    scanning_ = true;
    auto [tx, rx] = tarvo::async::unbounded_channel<discovery::Found>();
    auto ex = stream::RUNTIME->executor();
    // The run is detached: nothing waits for it or stops it; it ends by
    // itself after its duration, closing the channel.
    (void)stream::RUNTIME->spawn(discovery::scan(kScanDuration, std::move(tx)));
    // The second callback runs when the channel closes and is what ends `scanning_`; until then
    // rescan() does nothing.
    scan_task_ = tarvo::bridge::pump(
        this, ex, std::move(rx), [this](discovery::Found f) { add_found(f); },
        [this] {
            scanning_ = false;
            redraw();
        });
    redraw();
}

void AddCamera::rescan() {
    if (!scanning_) scan();
}

std::vector<store::Camera> AddCamera::batch() const {
    // Of the form, just the user and the RTSP port reach the batch; name, channel and custom URL
    // are left out.
    return batch_cameras(rows(), selected_, user_->text(), rtsp_port_->text());
}

void AddCamera::test() {
    if (batch_mode()) {
        const std::string password = password_->text().toStdString();
        std::vector<std::pair<std::string, stream::StreamSpec>> targets;
        for (const store::Camera& c : batch()) targets.emplace_back(c.host, main_spec(c, password));
        start_job(testing_status(true));
        run_job(probe_all(std::move(targets)), [this](auto results) {
            busy_ = false;
            status_ = batch_test_status(results);
            redraw();
        });
        redraw();
        return;
    }
    auto form = camera();
    if (!form) return fail(form.error().text());
    start_job(testing_status(false));
    run_job(stream::probe(main_spec(form->camera, form->password)), [this](auto probe) {
        busy_ = false;
        status_ = single_test_status(probe);
        redraw();
    });
    redraw();
}

void AddCamera::save() {
    if (batch_mode()) return save_batch(batch(), password_->text().toStdString());
    auto form = camera();
    if (!form) return fail(form.error().text());
    // The dialog's state is untouched, so no redraw is needed.
    emit_saved({form->camera}, form->password, true);
}

void AddCamera::save_batch(std::vector<store::Camera> cameras, std::string password) {
    start_job(connecting_status(cameras.size()));
    // `password` is copied, not moved, since both the check and the callback need it.
    run_job(check_batch(std::move(cameras), password), [this, password, ticked = selected_](auto results) {
        BatchSaved out = batch_saved(ticked, std::move(results));
        // Read before the moves below take parts out of `out`.
        const bool done = out.done();
        busy_ = false;
        selected_ = std::move(out.selected);
        for (const store::Camera& c : out.saved) known_.push_back(c.host);
        // Without a status in the outcome, the connecting text stays.
        if (out.status) status_ = std::move(out.status);
        // Runs after both lists are updated. With three rows ticked and one failing, the two that
        // answered are now known, the failed one is still ticked, and the form is then filled from
        // it.
        rows_.mark(selected_, known_);
        // One device left: the single form is its, as if ticked alone.
        fill_from_ticked();
        redraw();
        // Comes last because the receiver closes the dialog when `done` is set; no member is used
        // afterwards.
        if (!out.saved.empty()) emit_saved(out.saved, password, done);
    });
    redraw();
}

void AddCamera::import_channels() {
    auto form = camera();
    if (!form) return fail(form.error().text());
    start_job(reading_channels_status());
    run_job(probe_channels(form->camera, form->password), [this, password = form->password](auto results) {
        Imported out = imported(std::move(results));
        if (!out.cameras.empty()) {
            // The root view closes the dialog: busy and the reading text stay.
            emit_saved(out.cameras, password, true);
            return;
        }
        // Relies on imported() giving a status whenever it gives no cameras.
        fail(out.status->text);
    });
    redraw();
}

}  // namespace dialog
