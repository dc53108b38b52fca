// Templates for multi-line console texts: the common indentation is stripped,
// then the placeholders are filled.
#pragma once
#include <initializer_list>
#include <string>
#include <string_view>

#include "format.h"

namespace twk {

// A template that begins with a line feed loses it, and all its lines count;
// otherwise the first line is left alone. The smallest run of white space that
// begins a counted line with other text is the common indentation: it is taken
// from every counted line at least that long, and a last line of white space
// shorter than it is emptied. Lengths count characters, not bytes.
//
// Then the placeholders are filled as by format(): "%s" takes the next value
// unchanged; values are never re-indented.
std::string formatTemplate(std::string_view tmpl, std::initializer_list<FormatArg> values);

}  // namespace twk
