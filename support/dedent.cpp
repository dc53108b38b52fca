/*
 * Strips the common indentation from a multi-line template, then fills its placeholders through
 * format(). dedent splits the text at line feeds and measures each line with measure(). It takes
 * the smallest indentation among lines that hold other text, then removes that many characters
 * from each long enough line, using prefixBytes so that multi-byte white space is cut on character
 * boundaries. The first line is kept whole unless the template opens with a line feed.
 */
#include "dedent.h"

#include <algorithm>
#include <limits>
#include <vector>

#include "unicode.h"

namespace twk {

namespace {

struct Line {
    std::string_view text;
    std::size_t length = 0;  // in characters
    std::size_t indent = 0;  // leading white-space characters
    bool blank = true;  // nothing but white space
};

// Counts characters by decoding UTF-8. An invalid byte counts as one character that is not white
// space, so it ends the indentation and makes the line not blank. Example: "  a " gives length 4,
// indent 2, blank false.
Line measure(std::string_view text) {
    Line line{text};
    bool leading = true;
    for (std::string_view rest = text; !rest.empty();) {
        const unicode::Decoded d = unicode::decodeUtf8(rest);
        const bool space = d.valid && unicode::isWhiteSpace(d.c);
        if (leading && space) {
            ++line.indent;
        } else {
            leading = false;
            if (!space) line.blank = false;
        }
        ++line.length;
        rest.remove_prefix(d.length);
    }
    return line;
}

// Byte length of the first n characters of a text.
std::size_t prefixBytes(std::string_view text, std::size_t n) {
    std::size_t bytes = 0;
    // Each step adds one decoded character's byte length. At the end of the text the decode has
    // length 0, so asking for more characters than there are adds nothing more.
    for (; n > 0; --n) bytes += unicode::decodeUtf8(text.substr(bytes)).length;
    return bytes;
}

std::string dedent(std::string_view tmpl) {
    std::string_view head;  // the first line when it is left alone, with its line feed
    if (tmpl.starts_with('\n')) {
        tmpl.remove_prefix(1);
    } else {
        const std::size_t nl = tmpl.find('\n');
        if (nl == std::string_view::npos) return std::string(tmpl);
        head = tmpl.substr(0, nl + 1);
        tmpl.remove_prefix(nl + 1);
    }

    std::vector<Line> lines;
    for (std::size_t start = 0;;) {
        const std::size_t nl = tmpl.find('\n', start);
        // Passing npos as the count takes the rest of the text, so the last line is always added,
        // even when it is empty after a final line feed.
        lines.push_back(measure(tmpl.substr(start, nl == std::string_view::npos ? nl : nl - start)));
        if (nl == std::string_view::npos) break;
        start = nl + 1;
    }

    std::size_t common = std::numeric_limits<std::size_t>::max();
    for (const Line& line : lines)
        if (!line.blank) common = std::min(common, line.indent);
    // When every line is blank, common stays at the maximum; zero then removes nothing from any
    // line.
    if (common == std::numeric_limits<std::size_t>::max()) common = 0;  // nothing to align

    std::string out(head);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const Line& line = lines[i];
        const bool last = i + 1 == lines.size();
        std::string_view text = line.text;
        // A line shorter than common can only be white space, since every non-blank line has at
        // least common leading spaces. Only the last such line is emptied, and a shorter blank
        // line elsewhere is kept as is. Example: a template ending in "\n  " with common 4 ends in
        // "\n".
        if (last && line.blank && line.length < common)
            text = {};
        else if (line.length >= common)
            text.remove_prefix(prefixBytes(text, common));  // all white space: see common
        out += text;
        if (!last) out += '\n';
    }
    return out;
}

}  // namespace

std::string formatTemplate(std::string_view tmpl, std::initializer_list<FormatArg> values) {
    return format(dedent(tmpl), values);
}

}  // namespace twk
