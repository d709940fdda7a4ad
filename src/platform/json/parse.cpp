/*
 * Turns a whole text into one Boost.JSON value, or an error. parse_strict runs Boost's push
 * parser, which reports what it reads to a Builder. The Builder keeps one Frame per open container
 * and passes each finished value through put, which stores it in the innermost frame or, with none
 * open, as the result. Only parse_strict sees the end of the text, so it checks for leftovers
 * itself.
 */
#include "platform/json/parse.h"

#include <optional>
#include <string>
#include <vector>

#include <boost/json/basic_parser_impl.hpp>

namespace tarvo::json {
namespace {

namespace bj = boost::json;

// Builds a value like Boost's own parser does, but refuses duplicate members
// (Boost's value_stack silently keeps one of them).
class Builder {
public:
    // basic_parser reads these four limits from its handler; the largest size_t means no practical
    // bound, so nesting depth is what gets limited.
    constexpr static std::size_t max_object_size = std::size_t(-1);
    constexpr static std::size_t max_array_size = std::size_t(-1);
    constexpr static std::size_t max_key_size = std::size_t(-1);
    constexpr static std::size_t max_string_size = std::size_t(-1);

    std::optional<bj::value> result;
    // Set only when put refuses a member, so that parse_strict can name it.
    std::optional<std::string> duplicate;

    bool on_document_begin(bj::error_code&) { return true; }
    bool on_document_end(bj::error_code&) { return true; }

    bool on_object_begin(bj::error_code&) {
        stack_.push_back(Frame{true, {}, {}, {}});
        return true;
    }
    bool on_object_end(std::size_t, bj::error_code& ec) {
        // The frame comes off the stack before put, so the finished object lands in its parent and
        // not in itself.
        Frame f = std::move(stack_.back());
        stack_.pop_back();
        return put(bj::value(std::move(f.obj)), ec);
    }
    bool on_array_begin(bj::error_code&) {
        stack_.push_back(Frame{false, {}, {}, {}});
        return true;
    }
    bool on_array_end(std::size_t, bj::error_code& ec) {
        Frame f = std::move(stack_.back());
        stack_.pop_back();
        return put(bj::value(std::move(f.arr)), ec);
    }
    bool on_key_part(bj::string_view s, std::size_t, bj::error_code&) {
        part_.append(s.data(), s.size());
        return true;
    }
    bool on_key(bj::string_view s, std::size_t, bj::error_code&) {
        // A long or escaped key may come in pieces: on_key_part gathers the earlier ones and this
        // call brings the last. Strings work the same way and share part_, so it must be empty
        // again after each.
        part_.append(s.data(), s.size());
        stack_.back().key = std::move(part_);
        part_.clear();
        return true;
    }
    bool on_string_part(bj::string_view s, std::size_t, bj::error_code&) {
        part_.append(s.data(), s.size());
        return true;
    }
    bool on_string(bj::string_view s, std::size_t, bj::error_code& ec) {
        part_.append(s.data(), s.size());
        bj::value v(bj::string_view(part_.data(), part_.size()));
        part_.clear();
        return put(std::move(v), ec);
    }
    // The pieces can be ignored because the parser hands over the converted number at the end.
    bool on_number_part(bj::string_view, bj::error_code&) { return true; }
    bool on_int64(std::int64_t i, bj::string_view, bj::error_code& ec) { return put(bj::value(i), ec); }
    bool on_uint64(std::uint64_t u, bj::string_view, bj::error_code& ec) { return put(bj::value(u), ec); }
    bool on_double(double d, bj::string_view, bj::error_code& ec) { return put(bj::value(d), ec); }
    bool on_bool(bool b, bj::error_code& ec) { return put(bj::value(b), ec); }
    bool on_null(bj::error_code& ec) { return put(bj::value(nullptr), ec); }
    bool on_comment_part(bj::string_view, bj::error_code&) { return true; }
    bool on_comment(bj::string_view, bj::error_code&) { return true; }

private:
    struct Frame {
        bool is_object;
        bj::object obj;
        bj::array arr;
        // Name awaiting its value. It is kept per frame, so keys of a nested object don't
        // overwrite it.
        std::string key;
    };

    bool put(bj::value v, bj::error_code& ec) {
        if (stack_.empty()) {
            result = std::move(v);
            return true;
        }
        Frame& f = stack_.back();
        if (!f.is_object) {
            f.arr.push_back(std::move(v));
            return true;
        }
        // Tested before emplace, which would silently keep the first value. In {"a":1,"a":2} the
        // parse stops once the 2 is read; {"a":{"a":1}} passes, as each object has its own frame.
        if (f.obj.contains(f.key)) {
            duplicate = f.key;
            ec = bj::error::syntax;
            return false;
        }
        f.obj.emplace(f.key, std::move(v));
        return true;
    }

    std::vector<Frame> stack_;
    std::string part_;
};

bool is_json_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

}  // namespace

tarvo::Result<boost::json::value> parse_strict(std::string_view text) {
    bj::parse_options opt;  // no comments, no trailing commas, valid UTF-8 only
    opt.max_depth = kMaxDepth;
    bj::basic_parser<Builder> p(opt);
    bj::error_code ec;
    // The false says no more input follows, so a text that breaks off is an error here. n is how
    // many characters were consumed.
    std::size_t n = p.write_some(false, text.data(), text.size(), ec);
    if (ec) {
        // Asked first, since put reports a duplicate under the general syntax error, whose message
        // would not name the member.
        if (p.handler().duplicate)
            return tarvo::Error("member \"" + *p.handler().duplicate + "\" given twice");
        return tarvo::Error(ec.message());
    }
    for (std::size_t i = n; i < text.size(); ++i)
        if (!is_json_space(text[i])) return tarvo::Error("trailing characters after the JSON value");
    if (!p.handler().result) return tarvo::Error("incomplete JSON value");
    return std::move(*p.handler().result);
}

}  // namespace tarvo::json
