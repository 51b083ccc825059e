/*
 * Evaluates a formula straight to a number while reading it, with no syntax tree in between.
 * evaluate() turns away overlong and blank text, then hands the rest to a one-shot Parser whose
 * expr(), term() and factor() call each other along the grammar and share one read position, depth
 * counter and error. A failure is passed up as false at once, so the first error and the place
 * where reading stopped reach the Result. With m = 2, "3*m+15" becomes 6 in term() and 21 in
 * expr().
 */
#include "formula.h"

#include <cstdint>

namespace formula {

namespace {

constexpr qint64 kMin = INT32_MIN;
constexpr qint64 kMax = INT32_MAX;

class Parser
{
public:
    Parser(const QString &text, qint64 m, qint64 l) : s(text), m(m), l(l) {}

    Result run()
    {
        Result r;
        qint64 v = 0;
        if (!expr(&v))
            return fail();
        // expr() stops at the first character it cannot use, so whatever is left is an error:
        // there is no implied product, and "3m" fails here at position 1.
        skipSpaces();
        if (pos != s.size()) {
            error = Error::Syntax;
            return fail();
        }
        r.ok = true;
        r.value = v;
        r.error = Error::None;
        r.position = pos;
        return r;
    }

private:
    Result fail() const
    {
        Result r;
        r.error = error;
        r.position = pos;
        return r;
    }

    void skipSpaces()
    {
        while (pos < s.size() && s.at(pos).isSpace())
            ++pos;
    }
    // Moves pos past the spaces, so it stands on the character returned; at the end, the null
    // QChar matches no operator or operand and so ends the loops.
    QChar peek()
    {
        skipSpaces();
        return pos < s.size() ? s.at(pos) : QChar();
    }
    bool setError(Error e)
    {
        error = e;
        return false;
    }
    // Every intermediate value stays within 32 bits, so 64-bit products of two of them cannot wrap.
    bool checked(qint64 v, qint64 *out)
    {
        if (v < kMin || v > kMax)
            return setError(Error::Overflow);
        *out = v;
        return true;
    }

    bool expr(qint64 *out)
    {
        qint64 acc = 0;
        if (!term(&acc))
            return false;
        // Folding from left to right makes "10-4-3" equal 3.
        for (;;) {
            const QChar op = peek();
            if (op != QLatin1Char('+') && op != QLatin1Char('-'))
                break;
            ++pos;
            qint64 rhs = 0;
            if (!term(&rhs) || !checked(op == QLatin1Char('+') ? acc + rhs : acc - rhs, &acc))
                return false;
        }
        *out = acc;
        return true;
    }

    bool term(qint64 *out)
    {
        qint64 acc = 0;
        if (!factor(&acc))
            return false;
        for (;;) {
            const QChar op = peek();
            if (op != QLatin1Char('*') && op != QLatin1Char('/'))
                break;
            ++pos;
            qint64 rhs = 0;
            if (!factor(&rhs))
                return false;
            if (op == QLatin1Char('/') && rhs == 0)
                return setError(Error::DivisionByZero);
            // Division drops the fraction toward zero, so "7/2*2" is 6; the lowest value divided
            // by -1 still fits 64 bits and is then refused as an overflow.
            if (!checked(op == QLatin1Char('*') ? acc * rhs : acc / rhs, &acc))
                return false;
        }
        *out = acc;
        return true;
    }

    bool factor(qint64 *out)
    {
        // Signs and parentheses recurse through here, so this bounds the stack. A parenthesis
        // counts twice, here and in factorBody(): 15 nested ones around a number reach 31 and
        // pass, 16 go past 32.
        if (++depth > kMaxDepth)
            return setError(Error::TooDeep);
        const bool ok = factorBody(out);
        --depth;
        return ok;
    }

    bool factorBody(qint64 *out)
    {
        const QChar c = peek();
        if (c == QLatin1Char('-') || c == QLatin1Char('+')) {
            ++pos;
            qint64 v = 0;
            if (!factor(&v))
                return false;
            return checked(c == QLatin1Char('-') ? -v : v, out);
        }
        if (c == QLatin1Char('(')) {
            ++pos;
            if (++depth > kMaxDepth)
                return setError(Error::TooDeep);
            qint64 v = 0;
            if (!expr(&v))
                return false;
            --depth;
            if (peek() != QLatin1Char(')'))
                return setError(Error::Syntax);
            ++pos;
            *out = v;
            return true;
        }
        if (c == QLatin1Char('m') || c == QLatin1Char('l')) {
            ++pos;
            // A variable outside the 32-bit range is an error only when the formula uses it.
            return checked(c == QLatin1Char('m') ? m : l, out);
        }
        if (c.isDigit() && c.unicode() < 128) {
            qint64 v = 0;
            while (pos < s.size() && s.at(pos).unicode() >= '0' && s.at(pos).unicode() <= '9') {
                v = v * 10 + (s.at(pos).unicode() - '0');
                // Tested at each digit, before v could outgrow 64 bits.
                if (v > kMax)
                    return setError(Error::Overflow);
                ++pos;
            }
            *out = v;
            return true;
        }
        return setError(Error::Syntax);
    }

    const QString &s;
    const qint64 m;
    const qint64 l;
    int pos = 0;
    int depth = 0;
    Error error = Error::Syntax;
};

} // namespace

Result evaluate(const QString &text, qint64 m, qint64 l)
{
    Result r;
    // Spaces count here, so 65 blanks give TooLong, not Empty.
    if (text.size() > kMaxLength) {
        r.error = Error::TooLong;
        return r;
    }
    if (text.trimmed().isEmpty()) {
        r.error = Error::Empty;
        return r;
    }
    return Parser(text, m, l).run();
}

QString errorText(Error error)
{
    switch (error) {
    case Error::None:
        return QString();
    case Error::Empty:
        return QStringLiteral("empty formula");
    case Error::TooLong:
        return QStringLiteral("formula too long");
    case Error::Syntax:
        return QStringLiteral("syntax error");
    case Error::DivisionByZero:
        return QStringLiteral("division by zero");
    case Error::Overflow:
        return QStringLiteral("value out of range");
    case Error::TooDeep:
        return QStringLiteral("too deeply nested");
    }
    return QString();
}

} // namespace formula
