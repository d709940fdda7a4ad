/*
 * Reads a JSON object or array as a fixed list of fields and converts their values to C++ types,
 * reporting problems as Results. Fields::of fills one slot per name, by member name or by array
 * position; the accessors take a slot index, call the matching read_ function and attach the
 * field's name to its error. Slots point into the parsed value, so that value must outlive the
 * Fields and stay unmodified.
 */
#include "platform/json/fields.h"

#include <cmath>

namespace tarvo::json {

namespace bj = boost::json;

tarvo::Result<Fields> Fields::of(const bj::value& v, std::initializer_list<std::string_view> names,
                                 std::size_t required) {
    Fields f;
    f.names_.assign(names.begin(), names.end());
    f.slots_.assign(names.size(), nullptr);
    if (const bj::object* o = v.if_object()) {
        for (const auto& member : *o) {
            std::string_view key(member.key().data(), member.key().size());
            // Members with unknown names are ignored. A missing one leaves its slot null and is
            // not an error here: `required` is checked for arrays only, and the accessors decide
            // for objects.
            for (std::size_t i = 0; i < f.names_.size(); ++i)
                if (f.names_[i] == key) f.slots_[i] = &member.value();
        }
        return f;
    }
    if (const bj::array* a = v.if_array()) {
        // With three names and `required` 2, arrays of two or three values pass; a third slot left
        // null then reads like an absent member.
        if (a->size() > names.size())
            return tarvo::Error("array of " + std::to_string(a->size()) + " values, at most " +
                                std::to_string(names.size()) + " expected");
        if (a->size() < required)
            return tarvo::Error("array of " + std::to_string(a->size()) + " values, at least " +
                                std::to_string(required) + " expected");
        for (std::size_t i = 0; i < a->size(); ++i) f.slots_[i] = &(*a)[i];
        return f;
    }
    return tarvo::Error("expected an object or an array");
}

tarvo::Result<const bj::value*> Fields::required(std::size_t i) const {
    // The index is not checked and must be below the number of names. A JSON null counts as
    // present here and fails later as a wrong type.
    if (slots_[i] == nullptr) return tarvo::Error("missing member \"" + std::string(names_[i]) + "\"");
    return slots_[i];
}

tarvo::Result<std::string> Fields::text(std::size_t i) const {
    auto v = required(i);
    if (!v) return v.error();
    return read_text(**v).context(std::string(names_[i]));
}

tarvo::Result<std::optional<std::string>> Fields::optional_text(std::size_t i) const {
    // Absent and null both give an empty optional; a value of another type is still an error.
    if (slots_[i] == nullptr || slots_[i]->is_null()) return std::optional<std::string>();
    auto t = read_text(*slots_[i]).context(std::string(names_[i]));
    if (!t) return t.error();
    return std::optional<std::string>(std::move(*t));
}

tarvo::Result<std::uint64_t> Fields::unsigned_int(std::size_t i, std::uint64_t max) const {
    auto v = required(i);
    if (!v) return v.error();
    return read_unsigned(**v, max).context(std::string(names_[i]));
}

tarvo::Result<float> Fields::real(std::size_t i, float missing) const {
    // The default covers only an absent field; an explicit null goes to read_real and is refused.
    if (slots_[i] == nullptr) return missing;
    return read_real(*slots_[i]).context(std::string(names_[i]));
}

tarvo::Result<bool> Fields::boolean(std::size_t i, bool missing) const {
    if (slots_[i] == nullptr) return missing;
    return read_bool(*slots_[i]).context(std::string(names_[i]));
}

tarvo::Result<std::string> read_text(const bj::value& v) {
    if (const bj::string* s = v.if_string()) return std::string(s->data(), s->size());
    return tarvo::Error("expected a string");
}

tarvo::Result<std::uint64_t> read_unsigned(const bj::value& v, std::uint64_t max) {
    std::uint64_t n;
    if (const std::int64_t* i = v.if_int64()) {
        // Checked before the cast, which would turn -1 into the largest 64-bit value.
        if (*i < 0) return tarvo::Error("negative number " + std::to_string(*i));
        n = static_cast<std::uint64_t>(*i);
    } else if (const std::uint64_t* u = v.if_uint64()) {
        n = *u;
    } else if (v.is_double()) {
        // Refuses whole-valued doubles too, such as 3.0.
        return tarvo::Error("expected an integer");
    } else {
        return tarvo::Error("expected an unsigned integer");
    }
    if (n > max) return tarvo::Error("number " + std::to_string(n) + " out of range 0.." + std::to_string(max));
    return n;
}

tarvo::Result<float> read_real(const bj::value& v) {
    if (const double* d = v.if_double()) {
        if (!std::isfinite(*d)) return tarvo::Error("number out of range");
        return static_cast<float>(*d);
    }
    // A number written without a fraction, such as 5, is stored as an integer and is accepted too;
    // large ones lose precision, as 16777217 becomes 16777216.
    if (const std::int64_t* i = v.if_int64()) return static_cast<float>(*i);
    if (const std::uint64_t* u = v.if_uint64()) return static_cast<float>(*u);
    return tarvo::Error("expected a number");
}

tarvo::Result<bool> read_bool(const bj::value& v) {
    if (const bool* b = v.if_bool()) return *b;
    return tarvo::Error("expected true or false");
}

}  // namespace tarvo::json
