// Strict readers for records given either as a JSON object (members in any
// order, unknown members skipped) or as a JSON array of the field values in
// declared order, trailing defaulted fields allowed to be left off.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <boost/json/value.hpp>

#include "platform/result.h"

namespace tarvo::json {

class Fields {
public:
    // `names` in declared order; an array needs at least `required` values.
    static tarvo::Result<Fields> of(const boost::json::value& v, std::initializer_list<std::string_view> names,
                                    std::size_t required);

    // The value given for field `i`, or nullptr when it was left out.
    const boost::json::value* get(std::size_t i) const { return slots_[i]; }
    std::string_view name(std::size_t i) const { return names_[i]; }

    tarvo::Result<std::string> text(std::size_t i) const;
    tarvo::Result<std::optional<std::string>> optional_text(std::size_t i) const;
    tarvo::Result<std::uint64_t> unsigned_int(std::size_t i, std::uint64_t max) const;
    tarvo::Result<float> real(std::size_t i, float missing) const;
    tarvo::Result<bool> boolean(std::size_t i, bool missing) const;
    // A required field's value, or the error for its absence.
    tarvo::Result<const boost::json::value*> required(std::size_t i) const;

private:
    std::vector<std::string_view> names_;
    std::vector<const boost::json::value*> slots_;
};

// Readers of single values, by the same rules.
tarvo::Result<std::string> read_text(const boost::json::value& v);
tarvo::Result<std::uint64_t> read_unsigned(const boost::json::value& v, std::uint64_t max);
tarvo::Result<float> read_real(const boost::json::value& v);
tarvo::Result<bool> read_bool(const boost::json::value& v);

}  // namespace tarvo::json
