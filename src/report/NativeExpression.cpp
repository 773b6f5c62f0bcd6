/*
 * Turns an expression's text into a small tree and works that tree out for given field values.
 * compile() splits the text into tokens, and ExpressionParser reads them by recursive descent,
 * appending nodes to one vector and linking them by index. evaluate() then walks the tree from
 * m_root, asking the caller for each field it reaches and applying the script language's
 * conversions. Failure travels as -1 while parsing and as false while evaluating, and both reach
 * the caller as an empty optional, so an expression is either handled in full or left alone.
 */
#include "report/NativeExpression_p.h"

#include <QRegularExpression>

#include <cmath>
#include <limits>

namespace brevant::report {

namespace {

struct Token {
    enum Kind { End, Number, String, Name, Punct } kind = End;
    QString text;
    double n = 0;
};

// A number literal from src[i]: the index after it, or -1 for one this evaluator does not read.
qsizetype numberToken(const QString& src, qsizetype i, std::vector<Token>& out)
{
    // The caller guarantees that src[i] is a digit, or a point followed by a digit, so the slice
    // taken below is not empty.
    const qsizetype n = src.size();
    qsizetype j = i;
    while (j < n && (src[j].isDigit() || src[j] == QLatin1Char('.')))
        ++j;
    if (j < n && (src[j] == QLatin1Char('e') || src[j] == QLatin1Char('E'))) {
        ++j;
        if (j < n && (src[j] == QLatin1Char('+') || src[j] == QLatin1Char('-')))
            ++j;
        while (j < n && src[j].isDigit())
            ++j;
    }
    if (j < n && (src[j].isLetter() || src[j] == QLatin1Char('_')))
        return -1; // 0x1f, 10n and the like
    bool ok = false;
    const double v = src.mid(i, j - i).toDouble(&ok);
    // The length test comes before src[i + 1], which may lie past the end for a lone 0. 0.5 passes
    // because a point follows the zero, while 007 is refused.
    if (!ok || (src[i] == QLatin1Char('0') && j - i > 1 && src[i + 1].isDigit()))
        return -1; // octal-looking literals
    out.push_back({Token::Number, {}, v});
    return j;
}

// A quoted text from its opening quote at src[i]: the index after the closing quote, or -1.
qsizetype stringToken(const QString& src, qsizetype i, std::vector<Token>& out)
{
    const qsizetype n = src.size();
    const QChar quote = src[i];
    QString s;
    qsizetype j = i + 1;
    // j stands on the character being read. Reaching the end of the source or a raw line break
    // before the closing quote refuses the text.
    for (;; ++j) {
        if (j >= n)
            return -1;
        const QChar d = src[j];
        if (d == quote)
            break;
        if (d == QLatin1Char('\n'))
            return -1;
        if (d == QLatin1Char('\\')) {
            // Steps onto the escaped character, which is handled here and so is not compared with
            // the quote: 'it\'s' gives it's. Escapes other than the five below refuse the whole
            // expression.
            if (++j >= n)
                return -1;
            const QChar e = src[j];
            if (e == QLatin1Char('n'))
                s += QLatin1Char('\n');
            else if (e == QLatin1Char('t'))
                s += QLatin1Char('\t');
            else if (e == QLatin1Char('\\') || e == QLatin1Char('\'') || e == QLatin1Char('"'))
                s += e;
            else
                return -1;
            continue;
        }
        s += d;
    }
    out.push_back({Token::String, s, 0});
    return j + 1;
}

bool nameChar(QChar c)
{
    return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('$');
}

// An operator or bracket at src[i]: the index after it, or -1.
qsizetype punctToken(const QString& src, qsizetype i, std::vector<Token>& out)
{
    // Longer operators must precede their own prefixes, because the first match wins: with = forms
    // listed after <, the source a.b <= 1 would yield < and then fail on the stray equals sign.
    static const char* const puncts[] = {"===", "!==", "==", "!=", "<=", ">=", "&&", "||", "(", ")", "?", ":", ".",
                                         "+",   "-",   "*",  "/",  "%",  "!",  "<",  ">"};
    for (const char* p : puncts) {
        const QLatin1String op(p);
        if (QStringView(src).mid(i).startsWith(op)) {
            out.push_back({Token::Punct, op, 0});
            return i + op.size();
        }
    }
    return -1;
}

// Splits the source into tokens; false on anything this evaluator does not read.
bool tokenize(const QString& src, std::vector<Token>& out)
{
    qsizetype i = 0;
    const qsizetype n = src.size();
    // Each branch either moves i forward or sets it to -1, which is what ends the loop. Digits are
    // tested before names, so a name cannot begin with one.
    while (i < n) {
        const QChar c = src[i];
        if (c.isSpace()) {
            ++i;
        } else if (c.isDigit() || (c == QLatin1Char('.') && i + 1 < n && src[i + 1].isDigit())) {
            i = numberToken(src, i, out);
        } else if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            i = stringToken(src, i, out);
        } else if (c.isLetter() || c == QLatin1Char('_') || c == QLatin1Char('$')) {
            qsizetype j = i;
            while (j < n && nameChar(src[j]))
                ++j;
            out.push_back({Token::Name, src.mid(i, j - i), 0});
            i = j;
        } else {
            i = punctToken(src, i, out);
        }
        if (i < 0)
            return false;
    }
    // The closing End token lets the parser read m_t[m_at] without a bounds check: it matches no
    // operator and no operand, so m_at does not move past it.
    out.push_back({});
    return true;
}

} // namespace

// Recursive-descent parser with one method per kind of construct. Each method consumes its tokens
// and returns the index of the node it built, or -1, which its callers pass up at once. Nodes
// already added to the expression are not removed on failure, so the expression must be dropped
// when parse() returns false.
class ExpressionParser {
public:
    ExpressionParser(NativeExpression& e, std::vector<Token> t, const std::function<int(const QString&, const QString&)>& refOf)
        : m_e(e), m_t(std::move(t)), m_refOf(refOf)
    {
    }

    bool parse()
    {
        const int root = conditional();
        // Tokens left over after a complete expression, as in 1 2, are a failure too. m_root is
        // set after this test, so it stays -1 in an expression that did not parse.
        if (root < 0 || m_t[m_at].kind != Token::End)
            return false;
        m_e.m_root = root;
        return true;
    }

private:
    using Op = NativeExpression::Op;

    // Compares the whole token, so is("=") would not match ==. The kind test keeps a quoted text
    // such as '(' from passing for a bracket.
    bool is(const char* p) const { return m_t[m_at].kind == Token::Punct && m_t[m_at].text == QLatin1String(p); }
    bool take(const char* p)
    {
        if (!is(p))
            return false;
        ++m_at;
        return true;
    }
    // Returns an index and not a reference, because a later push_back may move the nodes. Operands
    // are built first: 1 + 2 * 3 gives the numbers at 0, 1 and 2, the product of 1 and 2 at 3, and
    // the sum of 0 and 3 at 4, the root.
    int node(Op op, int a = -1, int b = -1, int c = -1)
    {
        NativeExpression::Node x{op};
        x.a = a;
        x.b = b;
        x.c = c;
        m_e.m_nodes.push_back(std::move(x));
        return int(m_e.m_nodes.size()) - 1;
    }

    // Both branches recurse into conditional(), so a chain such as t ? 1 : u ? 2 : 3 groups to the
    // right. Without a question mark the test itself is the result, which also passes on its -1.
    int conditional()
    {
        const int test = logical(0);
        if (test < 0 || !take("?"))
            return test;
        const int yes = conditional();
        if (yes < 0 || !take(":"))
            return -1;
        const int no = conditional();
        return no < 0 ? -1 : node(Op::Cond, test, yes, no);
    }

    // || then &&, then equality, relational, additive and multiplicative operators.
    int logical(int level)
    {
        struct Level {
            std::vector<std::pair<const char*, Op>> ops;
        };
        // Rows run from the loosest binding to the tightest, and logical() uses the row number as
        // its level. Moving a row changes precedence; the order inside a row has no effect, since
        // whole tokens are compared.
        static const Level levels[] = {
            {{{"||", Op::Or}}},
            {{{"&&", Op::And}}},
            {{{"===", Op::StrictEq}, {"!==", Op::StrictNe}, {"==", Op::Eq}, {"!=", Op::Ne}}},
            {{{"<=", Op::Le}, {">=", Op::Ge}, {"<", Op::Lt}, {">", Op::Gt}}},
            {{{"+", Op::Add}, {"-", Op::Sub}}},
            {{{"*", Op::Mul}, {"/", Op::Div}, {"%", Op::Mod}}},
        };
        if (level == int(std::size(levels)))
            return unary();
        int left = logical(level + 1);
        // Looping here, with the right side read one level tighter, groups equal operators to the
        // left: 7 - 2 - 1 becomes (7 - 2) - 1, which is 4. The loop ends when no operator of this
        // level follows.
        while (left >= 0) {
            bool found = false;
            for (const auto& [p, op] : levels[level].ops) {
                if (take(p)) {
                    const int right = logical(level + 1);
                    if (right < 0)
                        return -1;
                    left = node(op, left, right);
                    found = true;
                    break;
                }
            }
            if (!found)
                break;
        }
        return left;
    }

    // Signs and ! bind tighter than the binary operators, so !x.y == z.w negates x.y before
    // comparing. Recursion lets prefixes stack, as in !!x.y.
    int unary()
    {
        if (take("-")) {
            const int a = unary();
            return a < 0 ? -1 : node(Op::Neg, a);
        }
        if (take("+")) {
            const int a = unary();
            return a < 0 ? -1 : node(Op::Plus, a);
        }
        if (take("!")) {
            const int a = unary();
            return a < 0 ? -1 : node(Op::Not, a);
        }
        return primary();
    }

    // Reads a literal, a field or a bracketed expression. Literal values are filled in by index
    // after node() has added the entry; a boolean is kept as 1 or 0 in n.
    int primary()
    {
        const Token t = m_t[m_at];
        if (t.kind == Token::Number) {
            ++m_at;
            const int x = node(Op::Number);
            m_e.m_nodes[size_t(x)].n = t.n;
            return x;
        }
        if (t.kind == Token::String) {
            ++m_at;
            const int x = node(Op::String);
            m_e.m_nodes[size_t(x)].s = t.text;
            return x;
        }
        if (t.kind == Token::Name) {
            ++m_at;
            if (t.text == QLatin1String("true") || t.text == QLatin1String("false")) {
                const int x = node(Op::Boolean);
                m_e.m_nodes[size_t(x)].n = t.text == QLatin1String("true") ? 1 : 0;
                return x;
            }
            // Apart from true and false, a name is accepted just as the first half of name.name; a
            // bare name refuses the expression.
            if (!take(".") || m_t[m_at].kind != Token::Name)
                return -1;
            const QString field = m_t[m_at++].text;
            if (is("(") || is("."))
                return -1; // a method or a deeper property
            // Fields are resolved once, while compiling, so evaluation handles an index instead of
            // two names.
            const int ref = m_refOf(t.text, field);
            if (ref < 0)
                return -1;
            const int x = node(Op::Field);
            m_e.m_nodes[size_t(x)].ref = ref;
            return x;
        }
        // Brackets leave no node of their own: the inner index is returned and the tree's shape
        // carries the grouping.
        if (take("(")) {
            const int inner = conditional();
            return inner >= 0 && take(")") ? inner : -1;
        }
        return -1;
    }

    NativeExpression& m_e;
    std::vector<Token> m_t;
    // Held by reference, so the function passed in must outlive the parser; in compile() it does,
    // as the parser is a local there.
    const std::function<int(const QString&, const QString&)>& m_refOf;
    size_t m_at = 0;
};

std::optional<NativeExpression> NativeExpression::compile(const QString& source,
                                                          const std::function<int(const QString&, const QString&)>& refOf)
{
    std::vector<Token> tokens;
    if (!tokenize(source, tokens))
        return std::nullopt;
    NativeExpression e;
    ExpressionParser p(e, std::move(tokens), refOf);
    if (!p.parse())
        return std::nullopt;
    return e;
}

namespace {

// The script language's conversions; false when this evaluator leaves the case to the engine.
bool toNumber(const ScriptValue& v, double& out)
{
    switch (v.kind) {
    case ScriptValue::Number: out = v.n; return true;
    case ScriptValue::Boolean: out = v.b ? 1 : 0; return true;
    case ScriptValue::String: {
        // Surrounding blanks do not count, and a blank text converts to 0, so ' ' == 0 is true.
        const QString t = v.s.trimmed();
        if (t.isEmpty()) {
            out = 0;
            return true;
        }
        static const QRegularExpression decimal(QStringLiteral("^[+-]?(\\d+\\.?\\d*|\\.\\d+)([eE][+-]?\\d+)?$"));
        if (decimal.match(t).hasMatch()) {
            out = t.toDouble();
            return true;
        }
        // Reached by text that is not a plain decimal. With a letter in it, such as 12px, the case
        // is handed back; without one, such as 1-2, the result is NaN.
        for (QChar c : t)
            if (c.isLetter())
                return false; // Infinity, hexadecimal and the like
        out = std::numeric_limits<double>::quiet_NaN();
        return true;
    }
    }
    return false;
}

// Zero, NaN, false and the empty text count as false. The text '0' is not empty, so it counts as
// true.
bool truthy(const ScriptValue& v)
{
    switch (v.kind) {
    case ScriptValue::Number: return v.n != 0 && !std::isnan(v.n);
    case ScriptValue::Boolean: return v.b;
    case ScriptValue::String: return !v.s.isEmpty();
    }
    return false;
}

bool toText(const ScriptValue& v, QString& out)
{
    switch (v.kind) {
    case ScriptValue::String: out = v.s; return true;
    case ScriptValue::Boolean: out = v.b ? QStringLiteral("true") : QStringLiteral("false"); return true;
    case ScriptValue::Number:
        // whole numbers print the same in every language; the rest is the engine's to write
        if (std::isfinite(v.n) && v.n == std::floor(v.n) && std::abs(v.n) < 9007199254740992.0) {
            // The finite and range tests come first because converting NaN or an out-of-range
            // double to qint64 is undefined. 5.0 becomes 5 here, while 2.5 is handed back.
            out = QString::number(qint64(v.n));
            return true;
        }
        return false;
    }
    return false;
}

// Loose equality of the script language, for the kinds this evaluator has.
bool looseEqual(const ScriptValue& a, const ScriptValue& b, bool& out)
{
    // Two values of one kind are compared without conversion, so '1' == '1.0' is false although 1
    // == '1.0' is true.
    if (a.kind == b.kind) {
        switch (a.kind) {
        case ScriptValue::Number: out = a.n == b.n; return true;
        case ScriptValue::String: out = a.s == b.s; return true;
        case ScriptValue::Boolean: out = a.b == b.b; return true;
        }
    }
    double x = 0, y = 0;
    if (!toNumber(a, x) || !toNumber(b, y))
        return false;
    out = x == y;
    return true;
}

// + of the script language: text when either side is a text, else a number.
bool add(const ScriptValue& a, const ScriptValue& b, ScriptValue& out)
{
    // One text operand is enough to join. As + groups to the left, 1 + 2 + 'a' first adds the
    // numbers and gives 3a.
    if (a.kind == ScriptValue::String || b.kind == ScriptValue::String) {
        QString x, y;
        if (!toText(a, x) || !toText(b, y))
            return false;
        out = ScriptValue::string(x + y);
        return true;
    }
    // Booleans count as 1 and 0 here, so true + 1 is 2.
    double x = 0, y = 0;
    if (!toNumber(a, x) || !toNumber(b, y))
        return false;
    out = ScriptValue::number(x + y);
    return true;
}

// Converts nothing, so it cannot fail and needs no out parameter: values of different kinds are
// simply unequal.
bool strictEqual(const ScriptValue& a, const ScriptValue& b)
{
    if (a.kind != b.kind)
        return false;
    return a.kind == ScriptValue::Number ? a.n == b.n : a.kind == ScriptValue::String ? a.s == b.s : a.b == b.b;
}

} // namespace

// Works out the node at index and, through recursion, the operands it needs. On false, out must
// not be used. index must come from a parsed tree, since it is not checked against m_nodes.
bool NativeExpression::eval(int index, const std::function<ScriptValue(int)>& field, ScriptValue& out) const
{
    const Node& nd = m_nodes[size_t(index)];
    ScriptValue a, b;
    switch (nd.op) {
    case Op::Number: out = ScriptValue::number(nd.n); return true;
    case Op::String: out = ScriptValue::string(nd.s); return true;
    case Op::Boolean: out = ScriptValue::boolean(nd.n != 0); return true;
    case Op::Field: out = field(nd.ref); return true;
    case Op::Neg:
    case Op::Plus: {
        double x = 0;
        if (!eval(nd.a, field, a) || !toNumber(a, x))
            return false;
        out = ScriptValue::number(nd.op == Op::Neg ? -x : x);
        return true;
    }
    case Op::Not:
        if (!eval(nd.a, field, a))
            return false;
        out = ScriptValue::boolean(!truthy(a));
        return true;
    case Op::And:
    case Op::Or:
        if (!eval(nd.a, field, a))
            return false;
        // The left operand decides when it is true for || or false for &&, and is returned as it
        // is, not as a boolean: 0 || 'x' gives x. The right side is then not evaluated, so a
        // conversion it could not do does not matter.
        if (truthy(a) == (nd.op == Op::Or)) {
            out = a;
            return true;
        }
        return eval(nd.b, field, out);
    case Op::Cond:
        if (!eval(nd.a, field, a))
            return false;
        // Evaluates the chosen branch alone, so the other may hold a case this evaluator hands
        // back.
        return eval(truthy(a) ? nd.b : nd.c, field, out);
    default:
        return eval(nd.a, field, a) && eval(nd.b, field, b) && binary(nd.op, a, b, out);
    }
}

bool NativeExpression::binary(Op op, const ScriptValue& a, const ScriptValue& b, ScriptValue& out)
{
    switch (op) {
    case Op::Add: return add(a, b, out);
    case Op::Sub:
    case Op::Mul:
    case Op::Div:
    case Op::Mod: {
        double x = 0, y = 0;
        if (!toNumber(a, x) || !toNumber(b, y))
            return false;
        // Division by zero follows floating-point rules and gives an infinity or NaN, not a
        // failure. fmod keeps the sign of the left operand: -7 % 3 is -1.
        out = ScriptValue::number(op == Op::Sub ? x - y : op == Op::Mul ? x * y : op == Op::Div ? x / y : std::fmod(x, y));
        return true;
    }
    case Op::Eq:
    case Op::Ne: {
        bool eq = false;
        if (!looseEqual(a, b, eq))
            return false;
        out = ScriptValue::boolean(op == Op::Eq ? eq : !eq);
        return true;
    }
    case Op::StrictEq:
    case Op::StrictNe: out = ScriptValue::boolean(strictEqual(a, b) == (op == Op::StrictEq)); return true;
    case Op::Lt:
    case Op::Gt:
    case Op::Le:
    case Op::Ge: return relational(op, a, b, out);
    default: return false;
    }
}

bool NativeExpression::relational(Op op, const ScriptValue& a, const ScriptValue& b, ScriptValue& out)
{
    bool r = false;
    if (a.kind == ScriptValue::String && b.kind == ScriptValue::String) {
        // Two texts compare by character codes, without regard to locale, so '10' < '9' is true;
        // with a number on either side both become numbers and 10 < '9' is false.
        const int c = QString::compare(a.s, b.s, Qt::CaseSensitive);
        r = op == Op::Lt ? c < 0 : op == Op::Gt ? c > 0 : op == Op::Le ? c <= 0 : c >= 0;
    } else {
        double x = 0, y = 0;
        if (!toNumber(a, x) || !toNumber(b, y))
            return false;
        // Each operator is spelled out because NaN makes all four comparisons false; writing <= as
        // the opposite of > would turn that into true.
        r = op == Op::Lt ? x < y : op == Op::Gt ? x > y : op == Op::Le ? x <= y : x >= y;
    }
    out = ScriptValue::boolean(r);
    return true;
}

// An expression that was not compiled has m_root at -1 and gives no value.
std::optional<ScriptValue> NativeExpression::evaluate(const std::function<ScriptValue(int)>& fieldValue) const
{
    ScriptValue out;
    if (m_root < 0 || !eval(m_root, fieldValue, out))
        return std::nullopt;
    return out;
}

} // namespace brevant::report
