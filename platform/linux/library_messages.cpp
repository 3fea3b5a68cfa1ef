#include "platform/library_messages.h"

#include <SDL2/SDL.h>
#include <alsa/asoundlib.h>
#include <jack/jack.h>

namespace {

void ignoreAlsaError(const char*, int, const char*, int, const char*, ...)
{
}

void ignoreJackMessage(const char*)
{
}

void ignoreSdlMessage(void*, int, SDL_LogPriority, const char*)
{
}

} // namespace

void quietLibraryMessages()
{
    // One libasound serves the MIDI code and SDL (which loads the same
    // library at run time), so one handler covers both.
    snd_lib_error_set_handler(ignoreAlsaError);
    jack_set_error_function(ignoreJackMessage);
    jack_set_info_function(ignoreJackMessage);
    // SDL's own log (its disk audio driver announces itself as "CRITICAL");
    // SDL's failures reach the program through SDL_GetError.
    SDL_LogSetOutputFunction(ignoreSdlMessage, nullptr);
}
