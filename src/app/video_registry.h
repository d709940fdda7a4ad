// The live video views of the window, kept by key from one page build to the
// next. Pages ask for a view by key; a view stays while something asks for
// it and is released at the end of the event-loop turn in which nothing
// asks for it any more, so a page that replaces another takes its views
// (and so their streams) before the old page's views go.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <QObject>

namespace video {
class VideoView;
}

namespace app {

class VideoRegistry : public QObject {
public:
    using Make = std::function<std::unique_ptr<video::VideoView>()>;

    explicit VideoRegistry(QObject* parent = nullptr);
    ~VideoRegistry() override;

    // The view kept under `key`, else the one `make` returns, kept from now
    // on under that key. With a `holder` the view is kept while the holder
    // lives and asks for no other key; without one only until the end of
    // the current event-loop turn, unless it is asked for again.
    video::VideoView* get(const std::string& key, QObject* holder, const Make& make);

    // `holder` asks for no view any more.
    void release(QObject* holder);

    // Takes every view whose key matches out of the registry, held or not,
    // and hands them to the caller. Their holders get a new view the next
    // time they ask.
    std::vector<std::unique_ptr<video::VideoView>> take_if(
        const std::function<bool(const std::string& key)>& match);

    // The holders asking for a key that matches.
    std::vector<QObject*> holders_if(const std::function<bool(const std::string& key)>& match) const;

    // Releases the views nothing holds. Runs by itself at the end of each
    // event-loop turn in which a view was asked for without holder, a holder
    // came, asked for another key or let go.
    void sweep();

    video::VideoView* find(std::string_view key) const;
    // The keys of the kept views, sorted.
    std::vector<std::string> keys() const;
    std::size_t size() const { return views_.size(); }

private:
    void schedule_sweep();

    std::unordered_map<std::string, std::unique_ptr<video::VideoView>> views_;
    std::unordered_map<QObject*, std::string> holds_;  // holder -> key it asks for
    bool sweep_pending_ = false;
};

}  // namespace app
