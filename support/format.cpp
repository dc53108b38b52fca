/*
 * Expands %s, %v and %d by taking each value's prepared text in order, and expands %% as one
 * percent sign. Example: format("%d%%", {5}) gives "5%".
 */
#include "format.h"

namespace twk {

std::string format(std::string_view fmt, std::initializer_list<FormatArg> args) {
    std::string out;
    auto next = args.begin();
    for (std::size_t i = 0; i < fmt.size(); ++i) {
        if (fmt[i] != '%' || i + 1 == fmt.size()) {
            out += fmt[i];
            continue;
        }
        const char verb = fmt[i + 1];
        if (verb == '%') {
            out += '%';
        } else if (verb != 's' && verb != 'v' && verb != 'd') {
            // An unknown verb keeps only its percent sign, so the character after it is copied on
            // the next pass.
            out += '%';
            continue;
        } else if (next != args.end()) {
            out += (next++)->text();
        } else {
            out += "%!";
            out += verb;
            out += "(MISSING)";
        }
        ++i;
    }
    return out;
}

}  // namespace twk
