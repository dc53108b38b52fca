#include "config.h"

#include "support/dedent.h"
#include "support/unicode.h"

namespace twk::svc {

std::string Config::String() const {
    return formatTemplate("\n[parameters]\nconfig=%s\nextra-args=%s\n",
                          {Parameters.TidewickConfig, Parameters.ExtraArgs});
}

namespace {

// What the reader sees past the last character: the end of the text, or a NUL
// or invalid UTF-8 sequence, which ends the reading wherever it stands.
constexpr char32_t endOfText = 0xFFFFFFFF;
constexpr char32_t badByte = 0xFFFFFFFE;

bool isSpace(char32_t c) { return c == ' ' || c == '\t' || c == '\r'; }
bool isLetter(char32_t c) { return c <= 0x10FFFF && unicode::isLetter(c); }
bool isNameChar(char32_t c) { return isLetter(c) || (c <= 0x10FFFF && unicode::isDecimalDigit(c)) || c == '-'; }

// Reads the file's text line by line, one character ahead. Every step that
// meets something the grammar does not allow returns false, which ends the
// reading with the record as it stands.
class Reader {
public:
    explicit Reader(std::string_view text) : text_(text) { decode(); }

    Config read() {
        for (;;) {
            skipSpace();
            const char32_t c = peek();
            if (c == endOfText) break;
            bool ok = false;
            if (c == '\n' || c == ';' || c == '#')
                ok = endOfLine();
            else if (c == '[')
                ok = header();
            else if (isLetter(c))
                ok = assignment();
            if (!ok) break;
        }
        return config_;
    }

private:
    std::string_view text_;
    std::size_t pos_ = 0;
    char32_t current_ = endOfText;
    // Bytes of current_; 0 at the end and at a bad byte, where advancing stays
    // put: nothing reads beyond them, and every loop stops at both.
    std::size_t length_ = 0;

    Config config_;
    bool sawHeader_ = false;
    bool inParameters_ = false;  // "parameters" without a subsection name

    char32_t peek() const { return current_; }

    void advance() {
        pos_ += length_;
        decode();
    }

    void decode() {
        if (pos_ == text_.size()) {
            current_ = endOfText, length_ = 0;
            return;
        }
        const unicode::Decoded d = unicode::decodeUtf8(text_.substr(pos_));
        if (!d.valid || d.c == 0)
            current_ = badByte, length_ = 0;
        else
            current_ = d.c, length_ = d.length;
    }

    void skipSpace() {
        while (isSpace(peek())) advance();
    }

    // What may follow the last part of a line: white space, a comment, and
    // the line feed or the end of the text.
    bool endOfLine() {
        skipSpace();
        if (peek() == ';' || peek() == '#')
            while (peek() != '\n' && peek() != endOfText) {
                if (peek() == badByte) return false;
                advance();
            }
        if (peek() == endOfText) return true;
        if (peek() != '\n') return false;
        advance();
        return true;
    }

    std::string name() {
        std::string name;
        while (isNameChar(peek())) {
            name += text_.substr(pos_, length_);
            advance();
        }
        return name;
    }

    bool header() {
        advance();  // "["
        skipSpace();
        if (!isLetter(peek())) return false;
        const std::string section = name();
        skipSpace();
        bool subsection = false;
        if (peek() == '"') {
            advance();
            std::size_t length = 0;
            for (; peek() != '"'; ++length) {
                if (peek() == '\\') {
                    advance();
                    if (peek() != '\\' && peek() != '"') return false;
                } else if (peek() == '\n' || peek() == endOfText || peek() == badByte) {
                    return false;
                }
                advance();
            }
            advance();
            if (length == 0) return false;
            subsection = true;
            skipSpace();
        }
        if (peek() != ']') return false;
        advance();
        if (!endOfLine()) return false;
        sawHeader_ = true;
        inParameters_ = !subsection && unicode::equalFold(section, "parameters");
        return true;
    }

    bool assignment() {
        const std::string key = name();
        if (!sawHeader_) return false;
        std::string* member = nullptr;
        if (inParameters_ && unicode::equalFold(key, "config")) member = &config_.Parameters.TidewickConfig;
        if (inParameters_ && unicode::equalFold(key, "extra-args")) member = &config_.Parameters.ExtraArgs;

        skipSpace();
        if (peek() != '=') return endOfLine() && member == nullptr;  // a key alone: only other keys may
        advance();
        std::string text;
        if (!value(text) || !endOfLine()) return false;
        // The character after the line feed was read with it; when it is
        // bad, the line counts as not complete.
        if (peek() == badByte) return false;
        if (member != nullptr) *member = std::move(text);
        return true;
    }

    // From the first character after the equals sign that is not white space
    // to the end of the line, or to a comment outside double quotes.
    bool value(std::string& out) {
        skipSpace();
        bool quoted = false;
        std::size_t kept = 0;  // out without the white space that ends it outside quotes
        for (;;) {
            const char32_t c = peek();
            if (c == badByte) return false;
            if (c == '\n' || c == endOfText) {
                if (quoted) return false;
                break;
            }
            if (!quoted && (c == ';' || c == '#')) break;
            const std::string_view bytes = text_.substr(pos_, length_);
            advance();
            if (c == '\r') continue;  // removed wherever it stands
            if (c == '"') {
                quoted = !quoted;
            } else if (c == '\\' && quoted) {
                switch (peek()) {
                    case '\\': out += '\\'; break;
                    case '"': out += '"'; break;
                    case 'n': out += '\n'; break;
                    case 't': out += '\t'; break;
                    default: return false;
                }
                advance();
            } else if (c == '\\') {
                // Only a line break may follow: the value goes on with the next
                // line. White space before it ends the value unless more follows.
                if (peek() == '\r') advance();
                if (peek() != '\n') return false;
                advance();
                continue;
            } else {
                out += bytes;
                if (!quoted && (c == ' ' || c == '\t')) continue;
            }
            kept = out.size();
        }
        out.resize(kept);
        return true;
    }
};

}  // namespace

Config parseConfig(std::string_view text) { return Reader(text).read(); }

}  // namespace twk::svc
