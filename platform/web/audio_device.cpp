// The audio output in a browser: none in this build. The show runs on the
// system clock (audio/playback.h) and says so on the console.

#include "platform/audio_device.h"

bool openAudioDevice(std::string& error)
{
    error = "none in a browser";
    return false;
}

uint32_t audioDeviceId()
{
    return 0;
}

int audioDeviceBufferFrames()
{
    return 0;
}

void playAudioRegion(const int16_t*, uint64_t, bool)
{
}

void setAudioDevicePaused(bool)
{
}

double audioFramesHeard()
{
    return 0.0;
}

uint64_t audioFramesTaken()
{
    return 0;
}

void closeAudioDevice()
{
}
