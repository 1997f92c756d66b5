// ConnectionString.h - the "name=value;..." strings that reach
// Connection.Open.
//
// Exports: ConnectionString.
//
// Pairs are split at ";" outside quotes; names ignore case; blanks around
// names and values are trimmed; a value in double (or single) quotes is
// unquoted, a doubled quote inside standing for one, as OLE DB reads it.
// Unknown names are kept and ignored by the caller; an empty value is a
// value.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vx::ado {

class ConnectionString {
public:
    static ConnectionString Parse(std::string_view text);

    // The value of `name` (ignoring case; the last one wins), or nullopt.
    std::optional<std::string> Get(std::string_view name) const;
    bool Has(std::string_view name) const { return Get(name).has_value(); }

    // The string written back: every pair in its order, without the pairs
    // named in `omit`; a value holding ";" or a quote is quoted again.
    std::string Text(const std::vector<std::string>& omit = {}) const;

    const std::vector<std::pair<std::string, std::string>>& Items() const { return items_; }

private:
    std::vector<std::pair<std::string, std::string>> items_;
};

} // namespace vx::ado
