#include "sources/arrays/SourceText.h"

#include "base/Exception.h"
#include "base/Quote.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <deque>
#include <optional>

namespace {

struct Token {
    enum class Kind { Name, Number, Punctuation, Other };
    Kind kind = Kind::Other;
    std::string_view text;
    std::size_t line = 0;
    // The preprocessor line it belongs to, counted from 1; 0 outside one.
    std::size_t directive = 0;
    // The size that the comments right before it state.
    std::optional<SourceArray::StatedSize> sizeComment;
};

// In the C locale's terms, without a call per character.
constexpr bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

constexpr bool IsNameStart(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}

constexpr bool IsNameCharacter(char c)
{
    return IsNameStart(c) || IsDigit(c);
}

constexpr bool IsSpace(char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// A hexadecimal digit's value, else -1.
int HexDigit(char c)
{
    if (IsDigit(c))
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

[[noreturn]] void Refuse(std::size_t line, const std::string& what)
{
    throw Exception("line " + std::to_string(line) + ": " + what);
}

// A token as a message quotes it; a long one cut at the start of a character.
std::string Shown(std::string_view token)
{
    constexpr std::size_t kLongest = 20;
    if (token.size() <= kLongest)
        return Quote(token, Quoting::Always);
    std::size_t cut = kLongest;
    while (cut > 0 && (static_cast<unsigned char>(token[cut]) & 0xC0) == 0x80)
        --cut;
    return Quote(token.substr(0, cut), Quoting::Always) + "...";
}

// The first "W x H" in a comment: two numbers without leading zeros (so that no "0x12"
// is one) joined by an x, perhaps with spaces, then "px", "pixels" or no letter.
std::optional<SourceArray::StatedSize> SizeIn(std::string_view comment)
{
    const auto digit = [&](std::size_t at) {
        return at < comment.size() && std::isdigit(static_cast<unsigned char>(comment[at]));
    };
    const auto number = [&](std::size_t& at) -> std::optional<std::int64_t> {
        if (!digit(at) || comment[at] == '0')
            return std::nullopt;
        std::int64_t value = 0;
        for (; digit(at); ++at)
            value = std::min<std::int64_t>(value * 10 + (comment[at] - '0'), std::int64_t{1} << 40);
        return value;
    };
    const auto spaces = [&](std::size_t& at) {
        while (at < comment.size() && comment[at] == ' ')
            ++at;
    };
    for (std::size_t start = 0; start < comment.size(); ++start) {
        if (start > 0 && IsNameCharacter(comment[start - 1]))
            continue;
        std::size_t at = start;
        const std::optional<std::int64_t> width = number(at);
        if (!width)
            continue;
        spaces(at);
        if (at >= comment.size() || (comment[at] != 'x' && comment[at] != 'X'))
            continue;
        ++at;
        spaces(at);
        const std::optional<std::int64_t> height = number(at);
        if (!height)
            continue;
        spaces(at);
        for (const std::string_view unit : {"pixels", "px"})
            if (comment.substr(at).starts_with(unit)) {
                at += unit.size();
                break;
            }
        if (at < comment.size() && IsNameCharacter(comment[at]))
            continue;
        return SourceArray::StatedSize{*width, *height, 0};
    }
    return std::nullopt;
}

// The text's tokens one at a time, as the parser asks for them: comments are dropped, but
// the pixel rows they draw just before a token are kept.
class Lexer {
public:
    explicit Lexer(std::string_view text) : text_(text) {}

    // The token k places ahead, or null at the end of the text.
    const Token* Peek(std::size_t k = 0)
    {
        while (ahead_.size() <= k)
            if (!Scan())
                return nullptr;
        return &ahead_[k];
    }
    void Drop() { ahead_.pop_front(); }
    std::size_t Line() const { return line_; }

    // An array's commonest element read straight from the text, with no token made: a
    // decimal or hexadecimal literal of a byte, with nothing but space before it. Anything
    // else is left where it is for Peek, which reads it the same way and names a fault.
    std::optional<std::uint8_t> QuickByte(std::size_t& line)
    {
        if (!ahead_.empty() || !SkipPlainSpace() || directive_ != 0)
            return std::nullopt;
        std::size_t end = at_;
        unsigned value = 0;
        if (text_[end] == '0' && end + 1 < text_.size() &&
            (text_[end + 1] == 'x' || text_[end + 1] == 'X')) {
            end += 2;
            for (int digit = 0; end < text_.size() && (digit = HexDigit(text_[end])) >= 0; ++end)
                value = std::min(value * 16 + unsigned(digit), 256u);
            if (end == at_ + 2)
                return std::nullopt;
        } else if (text_[end] == '0') {
            ++end;
        } else {
            for (; end < text_.size() && IsDigit(text_[end]); ++end)
                value = std::min(value * 10 + unsigned(text_[end] - '0'), 256u);
            if (end == at_)
                return std::nullopt;
        }
        if (value > 255 ||
            (end < text_.size() && (IsNameCharacter(text_[end]) || text_[end] == '.')))
            return std::nullopt;
        afterComments_ = false;
        lineStart_ = false;
        at_ = end;
        line = line_;
        return static_cast<std::uint8_t>(value);
    }

    // The punctuation that ends an element, ',' or '}', read straight from the text as
    // QuickByte reads a number; 0 for anything else.
    char QuickSeparator()
    {
        if (!ahead_.empty() || !SkipPlainSpace() || directive_ != 0 ||
            (text_[at_] != ',' && text_[at_] != '}'))
            return 0;
        afterComments_ = false;
        lineStart_ = false;
        return text_[at_++];
    }

    // The pixel rows drawn on the lines just before that line, to the first that asks:
    // handed out again to each of many statements or lists on that line, they would be
    // held many times over.
    std::vector<std::string> TakeArtBefore(std::size_t line)
    {
        if (artEnd_ + 1 != line)
            return {};
        artEnd_ = 0;
        return std::move(art_);
    }

private:
    // Passes over space and line ends as Scan does; false at the end of the text or before
    // a backslash that joins lines.
    bool SkipPlainSpace()
    {
        for (; at_ < text_.size(); ++at_) {
            const char c = text_[at_];
            if (c == '\n') {
                ++line_;
                lineStart_ = true;
                if (!continued_)
                    directive_ = 0;
                continued_ = false;
            } else if (!IsSpace(c)) {
                return c != '\\';
            }
        }
        return false;
    }

    bool Scan()
    {
        while (at_ < text_.size()) {
            const char c = text_[at_];
            if (c == '\n') {
                ++line_;
                ++at_;
                lineStart_ = true;
                // A directive runs on over a line that ends in a backslash.
                if (!continued_)
                    directive_ = 0;
                continued_ = false;
                continue;
            }
            if (c == '\\' && at_ + 1 < text_.size() &&
                (text_[at_ + 1] == '\n' || text_.substr(at_ + 1, 2) == "\r\n")) {
                continued_ = true;
                ++at_;
                continue;
            }
            if (IsSpace(c)) {
                ++at_;
                continue;
            }
            if (text_.substr(at_, 2) == "//") {
                LineComment();
                continue;
            }
            if (text_.substr(at_, 2) == "/*") {
                BlockComment();
                continue;
            }
            if (c == '#' && lineStart_)
                directive_ = ++directives_;
            lineStart_ = false;
            if (IsNameStart(c))
                Add(Token::Kind::Name, [](char d) { return IsNameCharacter(d); });
            else if (IsDigit(c))
                Add(Token::Kind::Number, [](char d) { return IsNameCharacter(d) || d == '.'; });
            else if (c == '"' || c == '\'')
                Quoted(c);
            else
                Push(Token::Kind::Punctuation, 1);
            return true;
        }
        return false;
    }

    template <class Predicate> void Add(Token::Kind kind, Predicate inside)
    {
        std::size_t end = at_ + 1;
        while (end < text_.size() && inside(text_[end]))
            ++end;
        Push(kind, end - at_);
    }

    void Push(Token::Kind kind, std::size_t length)
    {
        ahead_.push_back({kind, text_.substr(at_, length), line_, directive_,
                          afterComments_ ? size_ : std::nullopt});
        afterComments_ = false;
        at_ += length;
    }

    void LineComment()
    {
        std::size_t end = text_.find('\n', at_);
        if (end == std::string_view::npos)
            end = text_.size();
        std::string_view comment = text_.substr(at_ + 2, end - at_ - 2);
        if (comment.ends_with('\r'))
            comment.remove_suffix(1);
        Comment(comment, line_);
        if (lineStart_ && comment.starts_with(' ') && comment.size() > 1 &&
            comment.find_first_not_of("#.", 1) == std::string_view::npos) {
            if (artEnd_ == 0 || artEnd_ + 1 != line_)
                art_.clear();
            art_.emplace_back(comment.substr(1));
            artEnd_ = line_;
        }
        at_ = end;
    }

    void BlockComment()
    {
        const std::size_t start = line_;
        const std::size_t end = text_.find("*/", at_ + 2);
        if (end == std::string_view::npos)
            Refuse(start, "a comment that never ends");
        line_ += static_cast<std::size_t>(std::count(text_.begin() + std::ptrdiff_t(at_),
                                                     text_.begin() + std::ptrdiff_t(end), '\n'));
        Comment(text_.substr(at_ + 2, end - at_ - 2), start);
        at_ = end + 2;
    }

    // A comment that starts on line `line`: one with nothing but space after the comment
    // before goes on its run, else starts a run of its own.
    void Comment(std::string_view comment, std::size_t line)
    {
        if (!afterComments_)
            size_.reset();
        afterComments_ = true;
        if (std::optional<SourceArray::StatedSize> size = SizeIn(comment)) {
            size->line = line;
            size_ = size;
        }
    }

    void Quoted(char quote)
    {
        std::size_t end = at_ + 1;
        while (end < text_.size() && text_[end] != quote && text_[end] != '\n')
            end += text_[end] == '\\' ? 2 : 1;
        if (end >= text_.size() || text_[end] != quote)
            Refuse(line_, "a quoted text that never ends");
        Push(Token::Kind::Other, end + 1 - at_);
    }

    std::string_view text_;
    std::size_t at_ = 0;
    std::size_t line_ = 1;
    bool lineStart_ = true;
    std::size_t directive_ = 0;
    std::size_t directives_ = 0;
    bool continued_ = false;
    std::deque<Token> ahead_;
    // The latest run of pixel row comments on consecutive lines, and its last line.
    std::vector<std::string> art_;
    std::size_t artEnd_ = 0;
    // The latest run of comments with nothing but space between them: the size that its
    // last comment stating one gives, and whether the run ends where the text is now.
    std::optional<SourceArray::StatedSize> size_;
    bool afterComments_ = false;
};

// A C integer literal's value, or none when it is not one; suffixes u and l allowed.
std::optional<std::uint64_t> LiteralValue(std::string_view text)
{
    while (!text.empty() &&
           (text.back() == 'u' || text.back() == 'U' || text.back() == 'l' || text.back() == 'L'))
        text.remove_suffix(1);
    unsigned base = 10;
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        text.remove_prefix(2);
    } else if (text.size() > 2 && text[0] == '0' && (text[1] == 'b' || text[1] == 'B')) {
        base = 2;
        text.remove_prefix(2);
    } else if (text.size() > 1 && text[0] == '0') {
        base = 8;
        text.remove_prefix(1);
    }
    if (text.empty())
        return std::nullopt;
    std::uint64_t value = 0;
    for (const char c : text) {
        const int digit = std::isdigit(static_cast<unsigned char>(c)) ? c - '0'
                          : std::isalpha(static_cast<unsigned char>(c))
                              ? std::tolower(static_cast<unsigned char>(c)) - 'a' + 10
                              : 99;
        if (digit >= int(base))
            return std::nullopt;
        // Capped, to stay clear of overflow, well above any size a picture may have.
        value = std::min<std::uint64_t>(value * base + unsigned(digit), std::uint64_t{1} << 40);
    }
    return value;
}

// What a statement's tokens tell of an array: the declared name, the name before the
// first '[', and the last token.
struct Statement {
    std::optional<Token> last;
    std::optional<Token> name;
    bool bracket = false;
    // Declared of uint16_t elements.
    bool wide = false;

    void Add(const Token& token)
    {
        wide = wide || (token.kind == Token::Kind::Name &&
                        (token.text == "uint16_t" || token.text == "prog_uint16_t"));
        if (token.text == "[" && !bracket) {
            bracket = true;
            if (last && last->kind == Token::Kind::Name)
                name = last;
        }
        last = token;
    }
};

class Parser {
public:
    explicit Parser(std::string_view text) : lexer_(text) {}

    SourceText Run()
    {
        // The current statement outside braces, up to an array's '=', as far as it tells
        // an array: held whole, a text of names without ';' would be held many times over.
        Statement statement;
        int depth = 0;
        while (const Token* next = lexer_.Peek()) {
            const Token token = *next;
            if (token.directive != 0) {
                Directive();
                continue;
            }
            lexer_.Drop();
            if (token.text == "{") {
                if (depth == 0 && statement.last && statement.last->text == "=" && statement.name) {
                    Array(statement.name->text, statement.wide);
                    statement = {};
                    continue;
                }
                ++depth;
            } else if (token.text == "}") {
                depth = std::max(depth - 1, 0);
                if (depth == 0)
                    statement = {};
            } else if (token.text == ";" && depth == 0) {
                statement = {};
            } else if (depth == 0) {
                if (!statement.last) {
                    art_ = lexer_.TakeArtBefore(token.line);
                    sizeComment_ = token.sizeComment;
                }
                statement.Add(token);
            }
        }
        return std::move(text_);
    }

private:
    // "#define NAME NUMBER", the number perhaps in parentheses.
    void Directive()
    {
        const std::size_t directive = lexer_.Peek()->directive;
        std::vector<Token> words;
        for (const Token* token = lexer_.Peek(); token && token->directive == directive;
             token = lexer_.Peek()) {
            if (token->text != "(" && token->text != ")" && words.size() < 5)
                words.push_back(*token);
            lexer_.Drop();
        }
        if (words.size() != 4 || words[0].text != "#" || words[1].text != "define" ||
            words[2].kind != Token::Kind::Name)
            return;
        if (const std::optional<std::uint64_t> value = LiteralValue(words[3].text))
            text_.constants[std::string(words[2].text)] = std::int64_t(*value);
    }

    // The next token of the array, past any preprocessor lines.
    Token Next(const char* what)
    {
        for (;;) {
            const Token* token = lexer_.Peek();
            if (!token)
                Refuse(lexer_.Line(),
                       std::string("the text ends inside the array, before ") + what);
            if (token->directive == 0) {
                const Token next = *token;
                lexer_.Drop();
                return next;
            }
            Directive();
        }
    }

    // One element: casts and parentheses around a literal.
    std::uint16_t Value(Token token, bool wide)
    {
        int parentheses = 0;
        while (token.text == "(") {
            std::size_t end = 0;
            while (lexer_.Peek(end) && lexer_.Peek(end)->kind == Token::Kind::Name)
                ++end;
            while (lexer_.Peek(end) && lexer_.Peek(end)->text == "*")
                ++end;
            if (end > 0 && lexer_.Peek(end) && lexer_.Peek(end)->text == ")") {
                for (std::size_t i = 0; i <= end; ++i)
                    lexer_.Drop(); // a cast
            } else {
                ++parentheses;
            }
            token = Next("a number");
        }
        if (token.kind != Token::Kind::Number)
            Refuse(token.line, "expected a number in the array, found " + Shown(token.text));
        const std::optional<std::uint64_t> value = LiteralValue(token.text);
        if (!value)
            Refuse(token.line, Shown(token.text) + " is not a number");
        if (*value > (wide ? 65535u : 255u))
            Refuse(token.line, Shown(token.text) + (wide ? " is more than a uint16_t (0 to 65535)"
                                                         : kMoreThanAByte));
        if (*value > 255 && byteRefusal_.empty())
            byteRefusal_ =
                "line " + std::to_string(token.line) + ": " + Shown(token.text) + kMoreThanAByte;
        for (; parentheses > 0; --parentheses) {
            const Token close = Next("')'");
            if (close.text != ")")
                Refuse(close.line, "expected ')' after " + Shown(token.text));
        }
        return static_cast<std::uint16_t>(*value);
    }

    // The elements up to the list's '}'; its '{' is read.
    void List(SourceArray& array, bool inner, std::vector<std::string> art = {})
    {
        ++open_;
        const std::size_t first = array.bytes.size();
        SourceArray::Item item;
        item.art = std::move(art);
        std::size_t lastLine = 0;
        for (;;) {
            std::size_t line = 0;
            std::optional<std::uint16_t> byte;
            if (!array.twoDimensional || inner)
                byte = lexer_.QuickByte(line);
            if (!byte) {
                const Token token = Next("'}'");
                if (token.text == "}")
                    break;
                line = token.line;
                if (token.text == "{") {
                    if (inner)
                        Refuse(token.line, "an array of more than two dimensions");
                    if (!array.bytes.empty() && !array.twoDimensional)
                        Refuse(token.line, "a list of numbers mixed with numbers");
                    array.twoDimensional = true;
                    List(array, true, lexer_.TakeArtBefore(token.line));
                } else {
                    if (array.twoDimensional && !inner)
                        Refuse(token.line, "a number mixed with lists of numbers");
                    byte = Value(token, array.elementBytes == 2);
                }
            }
            if (byte) {
                if (array.elementBytes == 2)
                    array.values.push_back(*byte);
                array.bytes.push_back(static_cast<std::uint8_t>(*byte));
                if (item.lineLengths.empty() || line != lastLine)
                    item.lineLengths.push_back(0);
                ++item.lineLengths.back();
                lastLine = line;
            }
            if (const char separator = lexer_.QuickSeparator(); separator != 0) {
                if (separator == '}')
                    break;
                continue;
            }
            const Token after = Next("'}'");
            if (after.text == "}")
                break;
            if (after.text != ",")
                Refuse(after.line, "expected ',' or '}' in the array, found " + Shown(after.text));
        }
        --open_;
        if (!array.twoDimensional || inner) {
            item.count = array.bytes.size() - first;
            array.items.push_back(std::move(item));
        }
    }

    void Array(std::string_view name, bool wide)
    {
        SourceArray array;
        array.name = std::string(name);
        array.elementBytes = wide ? 2 : 1;
        byteRefusal_.clear();
        array.art = std::move(art_);
        array.sizeComment = sizeComment_;
        try {
            List(array, false);
        } catch (const Exception& error) {
            // Another array of the text may be the one wanted: this one is passed over.
            array.refusal = error.Message();
            for (const Token* token = lexer_.Peek(); token && open_ > 0; token = lexer_.Peek()) {
                open_ += token->text == "{" ? 1 : token->text == "}" ? -1 : 0;
                lexer_.Drop();
            }
            open_ = 0;
        }
        array.byteRefusal = std::move(byteRefusal_);
        text_.arrays.push_back(std::move(array));
    }

    static constexpr const char* kMoreThanAByte = " is more than a byte (0 to 255)";

    Lexer lexer_;
    // The lists of the array being read that are not yet closed.
    int open_ = 0;
    // Of an array of uint16_t: why its numbers are not bytes.
    std::string byteRefusal_;
    // The pixel rows before the current statement.
    std::vector<std::string> art_;
    std::optional<SourceArray::StatedSize> sizeComment_;
    SourceText text_;
};

} // namespace

SourceText ReadSourceText(std::string_view text)
{
    return Parser(text).Run();
}

std::uint64_t SourceTextBytes(std::string_view text)
{
    // A vector may take twice what it holds as it grows; a string or a list of the array
    // carries its own overhead; a declaration its array, a constant its place in the map.
    constexpr std::uint64_t kGrowth = 2;
    constexpr std::uint64_t kString = 64;
    constexpr std::uint64_t kDeclaration = sizeof(SourceArray) + kString;
    constexpr std::uint64_t kConstant = 128;
    std::uint64_t numbers = 0;
    std::uint64_t lists = 0;
    std::uint64_t lines = 1;
    std::uint64_t named = 0;
    std::uint64_t comments = 0;
    std::size_t lineStart = 0;
    bool comment = false;
    bool directive = false;
    const auto endLine = [&](std::size_t at) {
        const std::uint64_t length = at - lineStart;
        comments += comment ? length + kString : 0;
        named += directive ? length + kConstant : 0;
        ++lines;
        lineStart = at + 1;
        comment = directive = false;
    };
    // One look-up a character: the characters that count, a digit that starts a number.
    enum : std::uint8_t { kDigit = 1, kInName = 2, kMarked = 4 };
    static constexpr std::array<std::uint8_t, 256> kKinds = [] {
        std::array<std::uint8_t, 256> kinds{};
        for (int c = 0; c < 256; ++c) {
            const char d = static_cast<char>(c);
            kinds[std::size_t(c)] = std::uint8_t((IsDigit(d) ? kDigit : 0) |
                                                 (IsNameCharacter(d) || d == '.' ? kInName : 0));
        }
        for (const char c : {'\n', '[', '{', '/', '#'})
            kinds[static_cast<unsigned char>(c)] |= kMarked;
        return kinds;
    }();
    bool previousInName = false;
    for (std::size_t at = 0; at < text.size(); ++at) {
        const char c = text[at];
        const std::uint8_t kind = kKinds[static_cast<unsigned char>(c)];
        if (kind & kMarked) {
            if (c == '\n') {
                endLine(at);
                previousInName = false;
                continue;
            }
            named += c == '[' ? kDeclaration : 0;
            lists += c == '{';
            comment = comment || (c == '/' && at + 1 < text.size() && text[at + 1] == '/');
            directive = directive || (c == '#' && text.find_first_not_of(" \t", lineStart) == at);
        }
        numbers += (kind & kDigit) && !previousInName;
        previousInName = kind & kInName;
    }
    endLine(text.size());
    return kGrowth * (numbers + lists * (sizeof(SourceArray::Item) + kString) +
                      (lines + lists) * sizeof(std::size_t) + comments) +
           named;
}
