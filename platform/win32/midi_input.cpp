// MIDI input on Windows, through the multimedia functions (winmm): the input
// and output ports whose device name is exactly "APC40 mkII" or
// "nanoKONTROL2" are opened, the inputs with a callback that the system
// calls on a thread of its own. A device plugged in later is not seen; the
// output ports are never written to. The messages, the names and the control
// slots are shared with the other systems (platform/midi_messages.h).

#include "platform/midi_input.h"

#include "platform/demo_window.h"
#include "platform/midi_messages.h"

#define WIN32_LEAN_AND_MEAN
#define NOMINMAX 1
#include <windows.h>
#include <mmsystem.h>

#include <cstring>
#include <string_view>
#include <vector>

namespace {

std::vector<HMIDIIN> openInputs;
std::vector<HMIDIOUT> openOutputs;

template <typename Capabilities>
MidiDevice deviceOf(const Capabilities& capabilities)
{
    const char* name = capabilities.szPname;
    return supportedMidiDevice(std::string_view(name, strnlen(name, sizeof capabilities.szPname)));
}

// Runs on the multimedia system's thread, the port's device given as the
// instance value. Only short messages count: open, close, long (system
// exclusive) and error notices pass by.
void CALLBACK inputCallback(HMIDIIN, UINT message, DWORD_PTR instance, DWORD_PTR parameter1, DWORD_PTR parameter2)
{
    if (message != MIM_DATA)
        return;
    handleShortMidiMessage(static_cast<MidiDevice>(instance), uint32_t(parameter1), uint32_t(parameter2));
}

void openInput(UINT id)
{
    MIDIINCAPSA capabilities{};
    if (midiInGetDevCapsA(id, &capabilities, sizeof capabilities) != MMSYSERR_NOERROR)
        return;
    const MidiDevice device = deviceOf(capabilities);
    if (device == MidiDevice::none)
        return;
    HMIDIIN port = nullptr;
    if (midiInOpen(&port, id, reinterpret_cast<DWORD_PTR>(inputCallback), DWORD_PTR(device), CALLBACK_FUNCTION) !=
        MMSYSERR_NOERROR)
        return;
    // Message times count from here.
    midiInStart(port);
    openInputs.push_back(port);
}

void openOutput(UINT id)
{
    MIDIOUTCAPSA capabilities{};
    if (midiOutGetDevCapsA(id, &capabilities, sizeof capabilities) != MMSYSERR_NOERROR)
        return;
    if (deviceOf(capabilities) == MidiDevice::none)
        return;
    HMIDIOUT port = nullptr;
    if (midiOutOpen(&port, id, 0, 0, CALLBACK_NULL) == MMSYSERR_NOERROR)
        openOutputs.push_back(port);
}

} // namespace

void openMidiDevices()
{
    atLeaveDemo(closeMidiDevices);
    // Without any input port nothing is opened, not even an output port.
    const UINT inputCount = midiInGetNumDevs();
    if (inputCount == 0)
        return;
    for (UINT id = 0; id < inputCount; ++id)
        openInput(id);
    const UINT outputCount = midiOutGetNumDevs();
    for (UINT id = 0; id < outputCount; ++id)
        openOutput(id);
    openMidiInputs = int(openInputs.size());
    openMidiOutputs = int(openOutputs.size());
}

void closeMidiDevices()
{
    // Input stops before a port closes. The callback touches only the shared
    // slots, which outlive every port, so a message still under way when a
    // port goes does no harm.
    for (HMIDIIN port : openInputs) {
        midiInStop(port);
        midiInReset(port);
        midiInClose(port);
    }
    for (HMIDIOUT port : openOutputs) {
        midiOutReset(port);
        midiOutClose(port);
    }
    openInputs.clear();
    openOutputs.clear();
    openMidiInputs = 0;
    openMidiOutputs = 0;
}
