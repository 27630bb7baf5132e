/*
 * Parses a filter text into a tree of Or, And, Not and Compare nodes and evaluates that tree on a
 * stored row. Parser always holds one token ahead: Advance scans the next token into token_, and
 * the Parse methods descend by precedence. Or binds loosest, then and, then not and parentheses,
 * then a single comparison. Field names become column indexes at parse time, so Matches only
 * indexes into the row. That row must therefore be laid out like the columns given to Parse.
 */
#include "platform/dataset/filter.h"

#include <cctype>
#include <optional>

#include "platform/dataset/database_error.h"

enum class Op { Eq, Ne, Lt, Gt, Le, Ge };

struct Operand {
    // When column is -1 the operand is a literal and only `literal` is read. Otherwise the value
    // is taken from the row at that column.
    int column = -1;  // -1: a literal
    TVariant literal;
};

struct TFilterExpression::Node {
    enum Kind { Or, And, Not, Compare } kind;
    std::unique_ptr<Node> left, right;  // Not uses left
    Operand a, b;
    Op op = Op::Eq;
};

namespace {

struct Token {
    enum Kind { End, Name, Number, String, Operator, LParen, RParen } kind = End;
    std::string text;
    // Zero-based offset of the token's first character. Fail adds one when it reports the
    // position.
    std::size_t pos = 0;
};

[[noreturn]] void Fail(const std::string& what, std::size_t pos)
{
    throw EDatabaseError("Invalid filter expression: " + what + " at position " + std::to_string(pos + 1));
}

class Parser {
public:
    // The text and the columns are held by reference and must outlive the parser. The first token
    // is scanned here so that parsing starts with token_ filled.
    Parser(const std::string& text, const std::vector<TDataColumn>& columns) : text_(text), columns_(columns)
    {
        Advance();
    }

    std::unique_ptr<TFilterExpression::Node> Parse()
    {
        auto root = ParseOr();
        // Anything left after a complete expression is refused. For example "a = 1 b" fails with
        // unexpected 'b'.
        if (token_.kind != Token::End)
            Fail("unexpected '" + token_.text + "'", token_.pos);
        return root;
    }

private:
    using NodePtr = std::unique_ptr<TFilterExpression::Node>;

    bool IsKeyword(const char* word) const
    {
        return token_.kind == Token::Name && win::SameTextAscii(token_.text, word);
    }

    // Also used for Not, which passes nullptr as the right child.
    NodePtr Binary(TFilterExpression::Node::Kind kind, NodePtr left, NodePtr right)
    {
        auto node = std::make_unique<TFilterExpression::Node>();
        node->kind = kind;
        node->left = std::move(left);
        node->right = std::move(right);
        return node;
    }

    NodePtr ParseOr()
    {
        NodePtr left = ParseAnd();
        // The loop makes the operator left-associative. Because each side comes from ParseAnd, "a
        // = 1 or b = 2 and c = 3" parses as Or(a = 1, And(b = 2, c = 3)).
        while (IsKeyword("or")) {
            Advance();
            left = Binary(TFilterExpression::Node::Or, std::move(left), ParseAnd());
        }
        return left;
    }

    NodePtr ParseAnd()
    {
        NodePtr left = ParseNot();
        while (IsKeyword("and")) {
            Advance();
            left = Binary(TFilterExpression::Node::And, std::move(left), ParseNot());
        }
        return left;
    }

    NodePtr ParseNot()
    {
        // "not" applies to the next not, parenthesised group or comparison, so "not a = 1" is
        // Not(a = 1).
        if (IsKeyword("not")) {
            Advance();
            return Binary(TFilterExpression::Node::Not, ParseNot(), nullptr);
        }
        if (token_.kind == Token::LParen) {
            Advance();
            NodePtr inner = ParseOr();
            if (token_.kind != Token::RParen)
                Fail("')' expected", token_.pos);
            Advance();
            return inner;
        }
        return ParseComparison();
    }

    NodePtr ParseComparison()
    {
        auto node = std::make_unique<TFilterExpression::Node>();
        node->kind = TFilterExpression::Node::Compare;
        const std::size_t start = token_.pos;
        node->a = ParseOperand();
        if (token_.kind != Token::Operator)
            Fail("comparison operator expected", token_.pos);
        const std::string& op = token_.text;
        // The tokenizer yields only "=", "<>", "<", ">", "<=" and ">=", so whatever reaches the
        // last branch is ">=".
        node->op = op == "="    ? Op::Eq
                   : op == "<>" ? Op::Ne
                   : op == "<"  ? Op::Lt
                   : op == ">"  ? Op::Gt
                   : op == "<=" ? Op::Le
                                : Op::Ge;
        Advance();
        node->b = ParseOperand();
        // Only operands of the same class compare. No Boolean literal exists, so a Boolean column
        // can only be compared with another Boolean column. A date-time column compared with a
        // quoted text fails, and the error points at the start of the comparison.
        if (TypeClass(node->a) != TypeClass(node->b))
            Fail("type mismatch", start);
        return node;
    }

    Operand ParseOperand()
    {
        Operand operand;
        switch (token_.kind) {
            case Token::Name:
                // The keywords cannot be used as field names in a comparison.
                if (IsKeyword("and") || IsKeyword("or") || IsKeyword("not"))
                    Fail("value expected", token_.pos);
                operand.column = -1;
                // The scan does not stop at the first match, so with duplicate names the last
                // matching column is used.
                for (std::size_t i = 0; i < columns_.size(); ++i)
                    if (win::SameTextAscii(columns_[i].name, token_.text))
                        operand.column = static_cast<int>(i);
                if (operand.column < 0)
                    throw EDatabaseError("Field '" + token_.text + "' not found");
                break;
            case Token::Number: {
                // Only int literals are read. A negative number arrives here with its '-' already
                // in the token text.
                const std::optional<int> value = win::ParseInteger<int>(token_.text);
                if (!value)
                    Fail("number out of range", token_.pos);
                operand.literal = *value;
                break;
            }
            case Token::String:
                operand.literal = token_.text;
                break;
            default:
                Fail(token_.kind == Token::End ? std::string("value expected") : "unexpected '" + token_.text + "'",
                     token_.pos);
        }
        Advance();
        return operand;
    }

    // 0 number (integer and date-time), 1 text, 2 Boolean.
    int TypeClass(const Operand& operand) const
    {
        if (operand.column >= 0) {
            switch (columns_[operand.column].type) {
                case ftString:
                    return 1;
                case ftBoolean:
                    return 2;
                default:
                    return 0;
            }
        }
        return std::holds_alternative<std::string>(operand.literal.Data()) ? 1 : 0;
    }

    void Advance()
    {
        while (pos_ < text_.size() && std::isspace(static_cast<unsigned char>(text_[pos_])))
            ++pos_;
        token_ = Token{};
        token_.pos = pos_;
        if (pos_ >= text_.size())
            return;
        const char c = text_[pos_];
        auto isDigit = [&](std::size_t i) {
            return i < text_.size() && std::isdigit(static_cast<unsigned char>(text_[i]));
        };
        if (std::isalpha(static_cast<unsigned char>(c)) || c == '_') {
            token_.kind = Token::Name;
            while (pos_ < text_.size() && (std::isalnum(static_cast<unsigned char>(text_[pos_])) || text_[pos_] == '_'))
                token_.text += text_[pos_++];
        } else if (isDigit(pos_) || (c == '-' && isDigit(pos_ + 1))) {
            token_.kind = Token::Number;
            token_.text += text_[pos_++];
            while (isDigit(pos_))
                token_.text += text_[pos_++];
        } else if (c == '\'') {
            token_.kind = Token::String;
            ++pos_;
            for (;;) {
                if (pos_ >= text_.size())
                    Fail("unterminated string", token_.pos);
                if (text_[pos_] == '\'') {
                    // A doubled quote inside a string stands for one quote, so 'it''s' becomes
                    // it's.
                    if (pos_ + 1 < text_.size() && text_[pos_ + 1] == '\'') {
                        token_.text += '\'';
                        pos_ += 2;
                        continue;
                    }
                    ++pos_;
                    break;
                }
                token_.text += text_[pos_++];
            }
        } else if (c == '(' || c == ')') {
            token_.kind = c == '(' ? Token::LParen : Token::RParen;
            token_.text = c;
            ++pos_;
        } else if (c == '=' || c == '<' || c == '>') {
            token_.kind = Token::Operator;
            token_.text += text_[pos_++];
            // This joins "<=", ">=" and "<>". An '=' never joins a following character, so "=="
            // leaves a second "=" token, which ParseOperand then refuses.
            if (pos_ < text_.size() && c != '=' && (text_[pos_] == '=' || (c == '<' && text_[pos_] == '>')))
                token_.text += text_[pos_++];
        } else {
            Fail(std::string("unexpected '") + c + "'", pos_);
        }
    }

    const std::string& text_;
    const std::vector<TDataColumn>& columns_;
    std::size_t pos_ = 0;
    Token token_;
};

const TVariant& ValueOf(const Operand& operand, const std::vector<TVariant>& row)
{
    // The result refers either into the row or into the node's literal, and it stays valid only
    // while both are alive.
    return operand.column >= 0 ? row[operand.column] : operand.literal;
}

bool Evaluate(const TFilterExpression::Node& node, const std::vector<TVariant>& row)
{
    switch (node.kind) {
        case TFilterExpression::Node::Or:
            return Evaluate(*node.left, row) || Evaluate(*node.right, row);
        case TFilterExpression::Node::And:
            return Evaluate(*node.left, row) && Evaluate(*node.right, row);
        case TFilterExpression::Node::Not:
            return !Evaluate(*node.left, row);
        case TFilterExpression::Node::Compare:
            break;
    }
    const TVariant& a = ValueOf(node.a, row);
    const TVariant& b = ValueOf(node.b, row);
    // Every operator, including <>, is false when either side is null, so "not (a = 1)" is true
    // for a row where a is null.
    if (a.IsNull() || b.IsNull())
        return false;
    const int c = CompareValues(a, b, false);
    switch (node.op) {
        case Op::Eq:
            return c == 0;
        case Op::Ne:
            return c != 0;
        case Op::Lt:
            return c < 0;
        case Op::Gt:
            return c > 0;
        case Op::Le:
            return c <= 0;
        case Op::Ge:
            return c >= 0;
    }
    return false;
}

}  // namespace

TFilterExpression::TFilterExpression(std::unique_ptr<Node> root) : root_(std::move(root)) {}
TFilterExpression::~TFilterExpression() = default;

std::unique_ptr<TFilterExpression> TFilterExpression::Parse(const std::string& text,
                                                            const std::vector<TDataColumn>& columns)
{
    Parser parser(text, columns);
    // The constructor is private, so make_unique cannot reach it. A successful parse always yields
    // a root, so Matches never sees a null tree.
    return std::unique_ptr<TFilterExpression>(new TFilterExpression(parser.Parse()));
}

bool TFilterExpression::Matches(const std::vector<TVariant>& row) const
{
    return Evaluate(*root_, row);
}
