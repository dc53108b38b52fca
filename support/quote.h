// Double-quoted, escaped form of a text, as error lines show option names.
#pragma once
#include <string>
#include <string_view>

namespace twk {

std::string quote(std::string_view s);

}  // namespace twk
