/*
 * Routes the show's printf-style output. printMessage writes to stdout until
 * moveMessagesToStandardError is called, and from then on to the same stream as printError.
 * printError uses the stream given to useErrorStream, or stderr when none was given.
 */
#include "platform/console.h"

#include <cstdarg>
#include <cstdio>

namespace {

// The program's own error stream: standard error until it is shielded.
std::FILE* errorStream = nullptr;

bool messagesOnErrorStream = false;

void printTo(std::FILE* stream, const char* format, va_list args)
{
    std::vfprintf(stream, format, args);
    // Flushing after every call keeps the two streams' lines in the order they were printed.
    std::fflush(stream);
}

} // namespace

void printMessage(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    // Once moved, messages follow the same fallback as printError: errorStream when set, otherwise
    // stderr.
    printTo(!messagesOnErrorStream ? stdout : errorStream ? errorStream : stderr, format, args);
    va_end(args);
}

void moveMessagesToStandardError()
{
    messagesOnErrorStream = true;
}

void formatString(char* buffer, size_t size, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, size, format, args);
    va_end(args);
}

void printError(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    printTo(errorStream ? errorStream : stderr, format, args);
    va_end(args);
}

void useErrorStream(std::FILE* stream)
{
    errorStream = stream;
}
