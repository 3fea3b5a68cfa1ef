// The show's status in a browser: the page's status object,
// window.mireldaStatus (web/page.js keeps it; Module.mireldaSetStatus merges
// the fields given into it).

#include "platform/show_status.h"

#include <emscripten/emscripten.h>

namespace {

// clang-format off
EM_JS(void, setPageStatus, (const char* phase, double progress, double time, const char* scene), {
    if (!Module.mireldaSetStatus)
        return;
    const fields = {phase: UTF8ToString(phase), progress: progress, time: time};
    if (scene)
        fields.scene = UTF8ToString(scene);
    Module.mireldaSetStatus(fields);
});
// clang-format on

} // namespace

void reportShowStatus(ShowPhase phase, double progress, double time, const char* scene)
{
    const char* name = phase == ShowPhase::loading ? "loading" : phase == ShowPhase::paused ? "paused" : "show";
    setPageStatus(name, progress, time, scene);
}

bool recordingPossible()
{
    return false;
}
