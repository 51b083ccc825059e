#pragma once

#include <QString>

// The patch's channel formulas ("3*m+15"): integer arithmetic over the variables m (machine number) and l,
// evaluated by a small parser so that text typed by the operator is never run as code.
// Grammar: expr = term {("+" | "-") term}; term = factor {("*" | "/") factor};
// factor = ("+" | "-") factor | number | "m" | "l" | "(" expr ")". Spaces are ignored.
namespace formula {

constexpr int kMaxLength = 64; // far more than the param field's 12 characters
constexpr int kMaxDepth = 32;  // nested parentheses and signs

enum class Error {
    None,
    Empty,
    TooLong,
    Syntax,         // unexpected character or end
    DivisionByZero,
    Overflow,       // a number or a result outside the 32-bit range
    TooDeep,
};

struct Result
{
    bool ok = false;
    qint64 value = 0; // within the 32-bit range when ok
    Error error = Error::Empty;
    int position = 0; // where the error was found
};

Result evaluate(const QString &text, qint64 m, qint64 l);
QString errorText(Error error);

} // namespace formula
