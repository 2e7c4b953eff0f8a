/*
 * Reads script text once from left to right and reports the first line where it nests past one of
 * two limits. step() cuts the text into comments, literals, words and operators and passes all but
 * the comments to token(), which keeps one Level per open bracket and the running totals depth_
 * and type_depth_. Brackets push and pop levels, while statements and assignments add to the level
 * they stand in until a later token ends them. The first message placed in error_ stops the loop,
 * and an empty one means the text is within both limits.
 */
#include "world/models/script_nesting.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <vector>

namespace quarrion::world {

namespace {

// The cast matters: std::isalnum is undefined for a negative char, which is what a byte above 127
// can be.
bool word_char(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}

// The script language's operators, longest first, so `>>=` is one token.
constexpr std::array<std::string_view, 44> operators = {
    ">>>=", "**=", "<<=", ">>=", ">>>", "!is", "==", "!=", "<=", ">=", "+=", "-=", "*=", "/=", "%=",
    "&=",   "|=",  "^=",  "<<",  ">>",  "&&",  "||", "^^", "++", "--", "**", "::", "+",  "-",  "*",
    "/",    "%",   "=",   "<",   ">",   "&",   "|",  "^",  "!",  "~",  "?",  ":",  ".",  "@"};

// Any operator ending in `=` counts except the four comparisons, so `>>=` assigns and `>=` does
// not.
bool assigns(std::string_view op) {
    return op.size() >= 1 && op.back() == '=' && op != "==" && op != "!=" && op != "<=" &&
           op != ">=";
}

bool opens_statement(std::string_view word) {
    return word == "if" || word == "else" || word == "while" || word == "for" || word == "do" ||
           word == "switch";
}

// Tokens that may stand inside type arguments; anything else ends them.
bool within_type(std::string_view token, bool is_word) {
    return is_word || token == "<" || token == ">" || token == ">>" || token == ">>>" ||
           token == "::" || token == "@" || token == "[" || token == "]";
}

// One open bracket (or the file itself) and the levels chained inside it.
struct Level {
    std::size_t statements = 0;  // if/else/while/... since the last statement boundary
    std::size_t expression = 0;  // assignments and `?` since the last `;` or `,`
    bool ended = false;          // a statement just ended; an `else` may continue it
};

class NestingScanner {
public:
    NestingScanner(std::string_view code, std::size_t max_depth, std::size_t max_type_depth)
        : code_(code), max_depth_(max_depth), max_type_depth_(max_type_depth) {
        // This bottom level stands for the file itself and is never popped, so levels_.back() is
        // valid even after stray closing brackets.
        levels_.push_back({});
    }

    std::string run() {
        while (at_ < code_.size() && error_.empty())
            step();
        return error_;
    }

private:
    void step() {
        const char c = code_[at_];
        if (c == '\n') {
            ++line_;
            ++at_;
        } else if (std::isspace(static_cast<unsigned char>(c))) {
            ++at_;
        } else if (code_.substr(at_, 2) == "//") {
            // Stops on the newline, not past it, so that the next step counts the line.
            skip_to("\n", false);
        } else if (code_.substr(at_, 2) == "/*") {
            at_ += 2;
            skip_to("*/", true);
        } else if (code_.substr(at_, 3) == "\"\"\"") {
            // Tested before the single quote; otherwise `"""` would read as an empty literal
            // followed by an opening quote.
            at_ += 3;
            skip_to("\"\"\"", true);
            // A literal becomes one stand-alone word token, so brackets and semicolons inside it
            // do not count.
            token("\"", true);
        } else if (c == '"' || c == '\'') {
            skip_quoted(c);
            token("\"", true);
        } else if (word_char(c)) {
            const std::size_t start = at_;
            while (at_ < code_.size() && word_char(code_[at_]))
                ++at_;
            token(code_.substr(start, at_ - start), true);
        } else {
            // One character is the fallback for brackets, `;`, `,` and unknown bytes, so each step
            // moves forward and the scan ends.
            std::string_view op = code_.substr(at_, 1);
            for (std::string_view candidate : operators)
                if (code_.substr(at_, candidate.size()) == candidate) {
                    op = candidate;
                    break;
                }
            at_ += op.size();
            token(op, false);
        }
    }

    // Moves past `end` (or to the end of the text), counting lines.
    void skip_to(std::string_view end, bool past) {
        while (at_ < code_.size() && code_.substr(at_, end.size()) != end) {
            if (code_[at_] == '\n') ++line_;
            ++at_;
        }
        if (past && at_ < code_.size()) at_ += end.size();
    }

    void skip_quoted(char quote) {
        ++at_;
        while (at_ < code_.size() && code_[at_] != quote) {
            // The backslash takes the next character with it, so `\"` does not close the literal;
            // a newline skipped this way is still counted below.
            if (code_[at_] == '\\') ++at_;
            if (at_ < code_.size() && code_[at_] == '\n') ++line_;
            ++at_;
        }
        if (at_ < code_.size()) ++at_;
    }

    void token(std::string_view text, bool is_word) {
        Level& level = levels_.back();
        // Statements close one token late, because only the next token shows whether an `else`
        // follows. In `if (a) x; else if (b) y; else z;` the count reaches 4, and the token after
        // the last `;` drops all four.
        if (level.ended) {
            level.ended = false;
            if (text != "else") {
                depth_ -= level.statements;
                level.statements = 0;
            }
        }
        if (!within_type(text, is_word)) type_depth_ = 0;
        if (text == "(" || text == "[" || text == "{") {
            // May reallocate the vector, after which `level` must not be used.
            levels_.push_back({});
            deeper();
        } else if (text == ")" || text == "]" || text == "}") {
            if (levels_.size() > 1) {
                // Takes back the bracket and what is still chained inside it: closing `(a = b =
                // c)` removes 1 + 2 levels.
                depth_ -= 1 + level.statements + level.expression;
                levels_.pop_back();
            }
            if (text == "}") levels_.back().ended = true;
        } else if (text == ";" || text == ",") {
            if (text == ";") level.ended = true;
            depth_ -= level.expression;
            level.expression = 0;
        } else if (is_word && opens_statement(text)) {
            ++level.statements;
            deeper();
        } else if (!is_word && (assigns(text) || text == "?")) {
            ++level.expression;
            deeper();
        } else if (text == "<" && previous_was_word_) {
            // A comparison such as `a < b` is counted too, until a token that cannot stand in a
            // type resets the count.
            if (++type_depth_ > max_type_depth_)
                error_ = "Skin script nests type arguments too deeply at line " +
                         std::to_string(line_) + ": more than " + std::to_string(max_type_depth_) +
                         " levels";
        } else if (text == ">" || text == ">>" || text == ">>>") {
            // `>>` closes two levels, as in `array<array<int>>`; the minimum keeps a shift with
            // none open from wrapping the unsigned count.
            type_depth_ -= std::min(type_depth_, text.size());
        }
        previous_was_word_ = is_word;
    }

    void deeper() {
        // Counts first and compares after, so exactly max_depth_ levels are still accepted.
        if (++depth_ > max_depth_)
            error_ = "Skin script nests too deeply at line " + std::to_string(line_) +
                     ": more than " + std::to_string(max_depth_) +
                     " levels of brackets, blocks and chained statements";
    }

    std::string_view code_;
    std::size_t max_depth_;
    std::size_t max_type_depth_;
    std::size_t at_ = 0;
    std::size_t line_ = 1;
    std::vector<Level> levels_;
    std::size_t depth_ = 0;  // open brackets plus the levels chained inside each
    std::size_t type_depth_ = 0;
    bool previous_was_word_ = false;
    std::string error_;
};

}  // namespace

std::string script_nesting_error(std::string_view code, std::size_t max_depth,
                                 std::size_t max_type_depth) {
    return NestingScanner(code, max_depth, max_type_depth).run();
}

}  // namespace quarrion::world
