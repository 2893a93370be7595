#include "decode/SourceText.h"

#include "base/Exception.h"

#include <algorithm>
#include <cctype>
#include <optional>

namespace {

struct Token {
    enum class Kind { Name, Number, Punctuation, Other };
    Kind kind = Kind::Other;
    std::string_view text;
    std::size_t line = 0;
    // The preprocessor line it belongs to, counted from 1; 0 outside one.
    std::size_t directive = 0;
};

bool IsNameStart(char c)
{
    return std::isalpha(static_cast<unsigned char>(c)) || c == '_';
}

bool IsNameCharacter(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}

[[noreturn]] void Refuse(std::size_t line, const std::string& what)
{
    throw Exception("line " + std::to_string(line) + ": " + what);
}

std::string Shown(std::string_view token)
{
    constexpr std::size_t kLongest = 20;
    std::string shown(1, '"');
    shown.append(token.substr(0, kLongest));
    shown.append(token.size() > kLongest ? "...\"" : "\"");
    return shown;
}

// The whole text as tokens; comments are dropped, but the pixel rows they draw kept.
class Lexer {
public:
    explicit Lexer(std::string_view text) : text_(text) {}

    void Run()
    {
        bool lineStart = true;
        while (at_ < text_.size()) {
            const char c = text_[at_];
            if (c == '\n') {
                ++line_;
                ++at_;
                lineStart = true;
                // A directive runs on over a line that ends in a backslash.
                if (directive_ != 0 && !continued_)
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
            if (std::isspace(static_cast<unsigned char>(c))) {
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
            if (c == '#' && lineStart)
                directive_ = ++directives_;
            lineStart = false;
            if (IsNameStart(c))
                Add(Token::Kind::Name, [](char d) { return IsNameCharacter(d); });
            else if (std::isdigit(static_cast<unsigned char>(c)))
                Add(Token::Kind::Number, [](char d) { return IsNameCharacter(d) || d == '.'; });
            else if (c == '"' || c == '\'')
                Quoted(c);
            else
                Push(Token::Kind::Punctuation, 1);
        }
    }

    std::vector<Token> tokens;
    // Each pixel row comment: its line and the rows' text.
    std::vector<std::pair<std::size_t, std::string>> art;

private:
    template <class Predicate> void Add(Token::Kind kind, Predicate inside)
    {
        std::size_t end = at_ + 1;
        while (end < text_.size() && inside(text_[end]))
            ++end;
        Push(kind, end - at_);
    }

    void Push(Token::Kind kind, std::size_t length)
    {
        tokens.push_back({kind, text_.substr(at_, length), line_, directive_});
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
        if (comment.starts_with(' ') && comment.size() > 1 &&
            comment.find_first_not_of("#.", 1) == std::string_view::npos)
            art.emplace_back(line_, std::string(comment.substr(1)));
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
        at_ = end + 2;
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
    std::size_t directive_ = 0;
    std::size_t directives_ = 0;
    bool continued_ = false;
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
        // Anything above a byte is refused; the value only has to stay above 255.
        value = std::min<std::uint64_t>(value * base + unsigned(digit), 1u << 20);
    }
    return value;
}

class Parser {
public:
    explicit Parser(const Lexer& lexer) : tokens_(lexer.tokens), art_(lexer.art) {}

    SourceText Run()
    {
        std::size_t statement = 0;
        int depth = 0;
        for (at_ = 0; at_ < tokens_.size(); ++at_) {
            const Token& token = tokens_[at_];
            if (token.directive != 0) {
                const bool startsStatement = statement == at_;
                Directive();
                if (startsStatement)
                    statement = at_ + 1;
                continue;
            }
            if (token.text == "{") {
                if (depth == 0 && at_ > 0 && tokens_[at_ - 1].text == "=" &&
                    tokens_[at_ - 1].directive == 0) {
                    if (const std::optional<std::size_t> name = ArrayName(statement, at_ - 1)) {
                        Array(*name, statement);
                        statement = at_ + 1;
                        continue;
                    }
                }
                ++depth;
            } else if (token.text == "}") {
                depth = std::max(depth - 1, 0);
                if (depth == 0)
                    statement = at_ + 1;
            } else if (token.text == ";" && depth == 0) {
                statement = at_ + 1;
            }
        }
        return std::move(text_);
    }

private:
    // "#define NAME NUMBER", the number perhaps in parentheses or cast.
    void Directive()
    {
        const std::size_t directive = tokens_[at_].directive;
        const std::size_t start = at_;
        while (at_ + 1 < tokens_.size() && tokens_[at_ + 1].directive == directive)
            ++at_;
        std::vector<std::string_view> words;
        for (std::size_t i = start; i <= at_; ++i)
            if (tokens_[i].text != "(" && tokens_[i].text != ")")
                words.push_back(tokens_[i].text);
        if (words.size() != 4 || words[0] != "#" || words[1] != "define" ||
            tokens_[start + 2].kind != Token::Kind::Name)
            return;
        if (const std::optional<std::uint64_t> value = LiteralValue(words[3]))
            text_.constants[std::string(words[2])] = std::int64_t(*value);
    }

    // The declared name: the name before the first '[' between the statement's start and
    // its '='.
    std::optional<std::size_t> ArrayName(std::size_t statement, std::size_t equals) const
    {
        for (std::size_t i = statement; i + 1 < equals; ++i)
            if (tokens_[i].directive == 0 && tokens_[i + 1].text == "[")
                return tokens_[i].kind == Token::Kind::Name ? std::optional(i) : std::nullopt;
        return std::nullopt;
    }

    const Token& Next(const char* what)
    {
        ++at_;
        while (at_ < tokens_.size() && tokens_[at_].directive != 0)
            ++at_;
        if (at_ >= tokens_.size())
            Refuse(tokens_.back().line,
                   std::string("the text ends inside the array, before ") + what);
        return tokens_[at_];
    }

    // One element: casts and parentheses around a literal.
    std::uint8_t Value()
    {
        int parentheses = 0;
        const Token* token = &tokens_[at_];
        while (token->text == "(") {
            std::size_t end = at_ + 1;
            while (end < tokens_.size() && tokens_[end].kind == Token::Kind::Name)
                ++end;
            while (end < tokens_.size() && tokens_[end].text == "*")
                ++end;
            if (end > at_ + 1 && end < tokens_.size() && tokens_[end].text == ")")
                at_ = end; // a cast
            else
                ++parentheses;
            token = &Next("a number");
        }
        if (token->kind != Token::Kind::Number)
            Refuse(token->line, "expected a number in the array, found " + Shown(token->text));
        const std::optional<std::uint64_t> value = LiteralValue(token->text);
        if (!value)
            Refuse(token->line, Shown(token->text) + " is not a number");
        if (*value > 255)
            Refuse(token->line, Shown(token->text) + " is more than a byte (0 to 255)");
        for (; parentheses > 0; --parentheses)
            if (Next("')'").text != ")")
                Refuse(tokens_[at_].line, "expected ')' after " + Shown(token->text));
        return static_cast<std::uint8_t>(*value);
    }

    // The numbers up to the list's '}', at at_ once read; at_ is on the '{'.
    void List(SourceArray& array, bool inner)
    {
        SourceArray::Item item{array.bytes.size(), 0, {}};
        std::size_t lastLine = 0;
        for (;;) {
            const Token& token = Next("'}'");
            if (token.text == "}")
                break;
            if (token.text == "{") {
                if (inner)
                    Refuse(token.line, "an array of more than two dimensions");
                if (!array.bytes.empty() && !array.twoDimensional)
                    Refuse(token.line, "a list of numbers mixed with numbers");
                array.twoDimensional = true;
                List(array, true);
            } else {
                if (array.twoDimensional && !inner)
                    Refuse(token.line, "a number mixed with lists of numbers");
                array.bytes.push_back(Value());
                if (item.lineLengths.empty() || tokens_[at_].line != lastLine)
                    item.lineLengths.push_back(0);
                ++item.lineLengths.back();
                lastLine = tokens_[at_].line;
            }
            const Token& after = Next("'}'");
            if (after.text == "}")
                break;
            if (after.text != ",")
                Refuse(after.line, "expected ',' or '}' in the array, found " + Shown(after.text));
        }
        if (!array.twoDimensional || inner) {
            item.count = array.bytes.size() - item.first;
            array.items.push_back(std::move(item));
        }
    }

    void Array(std::size_t name, std::size_t statement)
    {
        SourceArray array;
        array.name = std::string(tokens_[name].text);
        array.line = tokens_[statement].line;
        List(array, false);
        // The pixel rows drawn on the lines just above the declaration.
        std::size_t line = array.line;
        for (auto row = art_.rbegin(); row != art_.rend(); ++row) {
            if (row->first >= line)
                continue;
            if (row->first + 1 != line)
                break;
            array.art.insert(array.art.begin(), row->second);
            line = row->first;
        }
        text_.arrays.push_back(std::move(array));
    }

    const std::vector<Token>& tokens_;
    const std::vector<std::pair<std::size_t, std::string>>& art_;
    std::size_t at_ = 0;
    SourceText text_;
};

} // namespace

SourceText ReadSourceText(std::string_view text)
{
    Lexer lexer(text);
    lexer.Run();
    return Parser(lexer).Run();
}
