// Linked into every program of a sanitized build (MIRELDA_SANITIZE), never
// into a normal one.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

// dlclose leaves every library loaded. SDL unloads the GL stack it opened
// (libEGL and the Mesa driver) when it shuts down, before LeakSanitizer looks
// at the heap at exit; the blocks that the driver's globals still pointed to
// would then be reported as leaks from an unknown module, which no
// suppression can name. With the libraries kept, such blocks stay reachable,
// and a real leak in a library is reported under the library's own name.
extern "C" int dlclose(void*)
{
    return 0;
}

namespace {

// Where sanitizer output is copied: report.<pid> in the folder named by
// MIRELDA_SANITIZER_REPORTS, empty when the variable is not set.
char reportFile[4096];

struct ReportFileName {
    ReportFileName()
    {
        const char* folder = std::getenv("MIRELDA_SANITIZER_REPORTS");
        if (folder && *folder)
            std::snprintf(reportFile, sizeof reportFile, "%s/report.%d", folder, int(getpid()));
    }
};
const ReportFileName reportFileName;

} // namespace

// Everything a sanitizer prints (its reports and warnings) is also appended
// to the report file, so that a run can fail on a report in any process,
// also one a test started and expected to fail for another reason. log_path
// alone would not do: UBSan's reports go to standard error whatever it says
// when it shares the runtime with ASan.
extern "C" void __sanitizer_on_print(const char* text)
{
    if (!reportFile[0])
        return;
    // LeakSanitizer's note that it stopped the world while a thread was just
    // starting or ending (the audio and GL libraries' threads at exit) is no
    // report: a leak it then sees falsely is reported on its own and counts.
    const char* notSuspended = " was not suspended. False leaks are possible.\n";
    const size_t length = std::strlen(text), tail = std::strlen(notSuspended);
    if (std::strncmp(text, "==", 2) == 0 && std::strstr(text, "==Running thread ") != nullptr && length > tail &&
        std::strcmp(text + length - tail, notSuspended) == 0 && std::strchr(text, '\n') == text + length - 1)
        return;
    const int file = open(reportFile, O_WRONLY | O_CREAT | O_APPEND, 0644);
    if (file < 0)
        return;
    ssize_t ignored = write(file, text, std::strlen(text));
    (void)ignored;
    close(file);
}
