// Standard error shielded from the libraries' chatter on Linux.

#include "platform/console.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

// Present in a sanitized build only: where the sanitizers write their reports.
extern "C" void __sanitizer_set_report_fd(void* fd) __attribute__((weak));

namespace {

bool shielded = false;

} // namespace

void keepLibrariesOffStandardError()
{
    const char* keep = std::getenv("MIRELDA_LIBRARY_MESSAGES");
    if (shielded || (keep && *keep && *keep != '0'))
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
    useErrorStream(stream);
    shielded = true;
    if (__sanitizer_set_report_fd)
        __sanitizer_set_report_fd(reinterpret_cast<void*>(intptr_t(own)));
}
