#pragma once

// Emscripten 3.1.6 comes with libc++ 14, whose std::from_chars reads
// integers but not floating-point numbers; the command line reads its
// numbers with it (show/command_line.cpp). The browser build includes this
// header ahead of every file (-include, CMakeLists.txt), so that the layers
// above compile unchanged. It reads as from_chars does in the general
// format: no leading blanks or '+', no "0x" prefix, and the value left as it
// was when the number is out of range. Emscripten's C library has only the
// "C" locale, so strtod reads the same everywhere.

#include <charconv>

#if defined(_LIBCPP_VERSION) && _LIBCPP_VERSION < 200000

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <string>
#include <system_error>

namespace std {

inline from_chars_result from_chars(const char* first, const char* last, double& value)
{
    const char* digits = first != last && *first == '-' ? first + 1 : first;
    if (digits == last || std::isspace(static_cast<unsigned char>(*digits)) || *digits == '+' || *digits == '-')
        return {first, errc::invalid_argument};
    string text(first, last);
    // "0x1p3" in the general format is the number 0 followed by "x1p3".
    if (digits + 1 < last && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X'))
        text.resize(size_t(digits - first) + 1);
    char* end = nullptr;
    errno = 0;
    const double parsed = std::strtod(text.c_str(), &end);
    if (end == text.c_str())
        return {first, errc::invalid_argument};
    const char* stop = first + (end - text.c_str());
    if (errno == ERANGE)
        return {stop, errc::result_out_of_range};
    value = parsed;
    return {stop, errc()};
}

} // namespace std

#endif
