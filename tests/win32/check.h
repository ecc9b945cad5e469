/*
 * Declares the registration, failure reporting and value printing that the macros below expand
 * into. WIN32_TEST defines a case along with a static Registration that adds it before main runs.
 * CHECK, REQUIRE and CHECK_EQUAL pass the source position and the failed expression to fail, and
 * CHECK_EQUAL adds both values as rendered by shown.
 */
#pragma once

// A small test harness for the Win32 layer, which builds without Qt: cases register
// themselves, checks record failures and go on, and the runner prints one line per
// failure and a final count.

#include <string>
#include <vector>

namespace check {

using TestFunction = void (*)();

// Exists only for its constructor, which adds the case to the run list; WIN32_TEST gives each case
// one static instance.
struct Registration
{
    Registration(const char *name, TestFunction function);
};

void fail(const char *file, int line, const std::string &message);

// Runs every registered case in order; returns the number of failed cases.
int runAll();

std::string utf8(const std::wstring &text);

std::string shown(const std::string &value);
std::string shown(const std::wstring &value);
std::string shown(const char *value);
std::string shown(const wchar_t *value);
std::string shown(bool value);
std::string shown(long long value);
std::string shown(unsigned long long value);
// Without these overloads, int, long and the unsigned kinds would match the long long, unsigned
// long long and bool overloads equally well and would not compile; these send each kind to one of
// them.
inline std::string shown(int value)
{
    return shown(static_cast<long long>(value));
}
inline std::string shown(long value)
{
    return shown(static_cast<long long>(value));
}
inline std::string shown(unsigned long value)
{
    return shown(static_cast<unsigned long long>(value));
}
inline std::string shown(unsigned value)
{
    return shown(static_cast<unsigned long long>(value));
}

// Shows each element through its matching overload, so a vector holding 1, 2, 3 prints as {1, 2,
// 3}.
template<typename T> std::string shown(const std::vector<T> &values)
{
    std::string text = "{";
    for (size_t i = 0; i < values.size(); ++i)
        text += (i ? ", " : "") + shown(values[i]);
    return text + "}";
}

} // namespace check

// The function is declared first so the Registration object can take its address. The body written
// after the macro then becomes the case's definition.
#define WIN32_TEST(name)                                                                           \
    static void name();                                                                            \
    static const check::Registration name##Registration(#name, name);                              \
    static void name()

// The do-while wrapper makes the macro a single statement, so it works under an unbraced if
// followed by else.
#define CHECK(condition)                                                                           \
    do {                                                                                           \
        if (!(condition))                                                                          \
            check::fail(__FILE__, __LINE__, #condition);                                           \
    } while (false)

// Like CHECK, but leaves the case at once: what follows depends on it.
#define REQUIRE(condition)                                                                         \
    do {                                                                                           \
        if (!(condition)) {                                                                        \
            check::fail(__FILE__, __LINE__, #condition);                                           \
            return;                                                                                \
        }                                                                                          \
    } while (false)

// Each argument is bound once to a const reference, so an expression with side effects runs only
// once. A failure reads like "count is 3, expected 4". Both types need a shown overload and an ==
// between them.
#define CHECK_EQUAL(actual, expected)                                                              \
    do {                                                                                           \
        const auto &actualValue = (actual);                                                        \
        const auto &expectedValue = (expected);                                                    \
        if (!(actualValue == expectedValue))                                                       \
            check::fail(__FILE__, __LINE__,                                                        \
                        std::string(#actual) + " is " + check::shown(actualValue) +                \
                                ", expected " + check::shown(expectedValue));                      \
    } while (false)
