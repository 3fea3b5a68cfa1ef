#include "platform/console.h"

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

// Present in a sanitized build only: where the sanitizers write their reports.
extern "C" void __sanitizer_set_report_fd(void* fd) __attribute__((weak));

namespace {

// The program's own error stream: standard error until it is shielded.
std::FILE* errorStream = nullptr;

bool messagesOnErrorStream = false;

void printTo(std::FILE* stream, const char* format, va_list args)
{
    std::vfprintf(stream, format, args);
    std::fflush(stream);
}

} // namespace

void printMessage(const char* format, ...)
{
    va_list args;
    va_start(args, format);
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

void keepLibrariesOffStandardError()
{
    const char* keep = std::getenv("MIRELDA_LIBRARY_MESSAGES");
    if (errorStream || (keep && *keep && *keep != '0'))
        return;
    const int own = fcntl(2, F_DUPFD_CLOEXEC, 3);
    const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
    std::FILE* stream = own >= 0 ? fdopen(own, "w") : nullptr;
    if (!stream || null < 0) {
        if (stream)
            std::fclose(stream);
        else if (own >= 0)
            close(own);
        if (null >= 0)
            close(null);
        return;
    }
    // Unbuffered: a line goes out whole from a buffer on the stack, also
    // when the heap has no room left (the out-of-memory line).
    std::setvbuf(stream, nullptr, _IONBF, 0);
    std::fflush(stderr);
    dup2(null, 2);
    close(null);
    errorStream = stream;
    if (__sanitizer_set_report_fd)
        __sanitizer_set_report_fd(reinterpret_cast<void*>(intptr_t(own)));
}
