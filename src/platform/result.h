// Errors are values: an Error is a chain of causes, outermost first, whose
// text joins them with ": ". Result<T> holds either a value or an Error.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace tarvo {

class Error {
public:
    explicit Error(std::string cause) { causes_.push_back(std::move(cause)); }

    // A new error whose outermost cause is `outer`, this one below it.
    Error context(std::string outer) const& {
        Error e = *this;
        e.causes_.insert(e.causes_.begin(), std::move(outer));
        return e;
    }
    Error context(std::string outer) && {
        causes_.insert(causes_.begin(), std::move(outer));
        return std::move(*this);
    }

    std::string text() const {
        std::string out;
        for (const auto& c : causes_) {
            if (!out.empty()) out += ": ";
            out += c;
        }
        return out;
    }

    bool operator==(const Error&) const = default;

private:
    std::vector<std::string> causes_;
};

template <class T>
class [[nodiscard]] Result {
public:
    Result(T value) : v_(std::in_place_index<0>, std::move(value)) {}
    Result(Error error) : v_(std::in_place_index<1>, std::move(error)) {}

    bool ok() const { return v_.index() == 0; }
    explicit operator bool() const { return ok(); }

    T& value() & { return std::get<0>(v_); }
    const T& value() const& { return std::get<0>(v_); }
    T&& value() && { return std::get<0>(std::move(v_)); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }

    const Error& error() const { return std::get<1>(v_); }

    // The same result with `outer` put in front of the error's causes.
    Result context(std::string outer) && {
        if (ok()) return std::move(*this);
        return std::get<1>(std::move(v_)).context(std::move(outer));
    }

private:
    std::variant<T, Error> v_;
};

template <>
class [[nodiscard]] Result<void> {
public:
    Result() = default;
    Result(Error error) : e_(std::move(error)) {}

    bool ok() const { return !e_.has_value(); }
    explicit operator bool() const { return ok(); }
    const Error& error() const { return *e_; }

    Result context(std::string outer) && {
        if (ok()) return std::move(*this);
        return std::move(*e_).context(std::move(outer));
    }

private:
    std::optional<Error> e_;
};


}  // namespace tarvo
