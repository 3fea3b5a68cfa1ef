// MIDI input on Linux, through RtMidi over the ALSA sequencer and JACK:
// every system that answers is searched for the two devices' ports by their
// client names. The messages, the names and the control slots are shared
// with the other systems (platform/midi_messages.h).

#include "platform/midi_input.h"

#include "platform/demo_window.h"
#include "platform/library_messages.h"
#include "platform/midi_messages.h"

#include <RtMidi.h>
#include <alsa/asoundlib.h>
#include <jack/jack.h>

#include <atomic>
#include <chrono>
#include <iostream>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// An open input port, its device and when it was started (on the steady
// clock): message times count from there. Written on the main thread, read
// by the callback.
struct OpenInput {
    std::unique_ptr<RtMidiIn> port;
    MidiDevice device = MidiDevice::none;
    std::atomic<Clock::rep> started{0};
};

// Held through pointers, so the records the callback gets stay where they are.
std::vector<std::unique_ptr<OpenInput>> openInputs;
std::vector<std::unique_ptr<RtMidiOut>> openOutputs;

// RtMidi reports its own troubles on stderr; a missing or broken MIDI system
// is not worth a word, so they go here instead (ALSA's and JACK's are kept
// quiet by quietLibraryMessages).
void ignoreMidiError(RtMidiError::Type, const std::string&, void*)
{
}

// Whether the MIDI system behind `api` answers, asked directly (never
// starting a JACK server), so that a missing one is passed over at once.
bool midiSystemAnswers(RtMidi::Api api)
{
    if (api == RtMidi::LINUX_ALSA) {
        snd_seq_t* sequencer = nullptr;
        if (snd_seq_open(&sequencer, "default", SND_SEQ_OPEN_DUPLEX, 0) < 0)
            return false;
        snd_seq_close(sequencer);
        return true;
    }
    if (api == RtMidi::UNIX_JACK) {
        jack_status_t status{};
        jack_client_t* client = jack_client_open("Mirelda", JackNoStartServer, &status);
        if (!client)
            return false;
        jack_client_close(client);
        return true;
    }
    return true;
}

// The device a port belongs to: its client name, the part of RtMidi's port
// name before the first ':' (ALSA "APC40 mkII:APC40 mkII MIDI 1 20:0",
// JACK "APC40 mkII:out").
std::string_view deviceName(std::string_view portName)
{
    return portName.substr(0, portName.find(':'));
}

std::vector<std::string> portNames(RtMidi& lister)
{
    std::vector<std::string> names;
    unsigned count = lister.getPortCount();
    for (unsigned i = 0; i < count; ++i)
        names.push_back(lister.getPortName(i));
    return names;
}

// The message as the 32-bit value of a Windows short message: status byte
// lowest, then the data bytes. Returns false for anything but a short message
// (empty, system exclusive, longer than three bytes).
bool packShortMessage(const std::vector<unsigned char>& bytes, uint32_t& packed)
{
    if (bytes.empty() || bytes.size() > 3 || bytes[0] < 0x80 || bytes[0] == 0xF0 || bytes[0] == 0xF7)
        return false;
    packed = 0;
    for (size_t i = 0; i < bytes.size(); ++i)
        packed |= uint32_t(bytes[i]) << (8 * i);
    return true;
}

uint32_t millisecondsSinceStart(const OpenInput& input)
{
    Clock::time_point started{Clock::duration(input.started.load(std::memory_order_acquire))};
    return uint32_t(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started).count());
}

void inputCallback(double, std::vector<unsigned char>* message, void* userData)
{
    uint32_t packed = 0;
    if (!packShortMessage(*message, packed))
        return;
    const OpenInput& input = *static_cast<const OpenInput*>(userData);
    handleShortMidiMessage(input.device, packed, millisecondsSinceStart(input));
}

// RtMidi's constructors report a MIDI system that fails to take a client on
// std::cerr before an error callback can be set; that stream is kept silent
// while they run (the program itself never writes to it).
struct QuietCerr {
    QuietCerr() : saved(std::cerr.rdbuf(nullptr)) {}
    ~QuietCerr()
    {
        std::cerr.rdbuf(saved);
        std::cerr.clear();
    }
    std::streambuf* saved;
};

template <typename Port>
std::unique_ptr<Port> makePort(RtMidi::Api api)
{
    QuietCerr quiet;
    auto port = std::make_unique<Port>(api, "Mirelda");
    port->setErrorCallback(ignoreMidiError);
    return port;
}

void openInput(RtMidi::Api api, unsigned index, MidiDevice device)
{
    auto input = std::make_unique<OpenInput>();
    input->device = device;
    input->port = makePort<RtMidiIn>(api);
    RtMidiIn& port = *input->port;
    // System exclusive, timing clock and active sensing reach the callbacks
    // too: every short message is logged, and long ones are passed over there.
    port.ignoreTypes(false, false, false);
    port.setCallback(inputCallback, input.get());
    input->started.store(Clock::now().time_since_epoch().count(), std::memory_order_release);
    port.openPort(index, std::string(midiDeviceName(device)) + " in");
    if (port.isPortOpen())
        openInputs.push_back(std::move(input));
}

void openOutput(RtMidi::Api api, unsigned index, MidiDevice device)
{
    auto port = makePort<RtMidiOut>(api);
    port->openPort(index, std::string(midiDeviceName(device)) + " out");
    if (port->isPortOpen())
        openOutputs.push_back(std::move(port));
}

// Port lists are read once per system; a port that goes away meanwhile just
// fails to open.
struct MidiSystemPorts {
    RtMidi::Api api;
    std::vector<std::string> inputs;
    std::vector<std::string> outputs;
};

std::vector<MidiSystemPorts> listMidiPorts()
{
    std::vector<RtMidi::Api> apis;
    RtMidi::getCompiledApi(apis);
    std::vector<MidiSystemPorts> systems;
    for (RtMidi::Api api : apis) {
        if (!midiSystemAnswers(api))
            continue;
        try {
            MidiSystemPorts ports{api, {}, {}};
            ports.inputs = portNames(*makePort<RtMidiIn>(api));
            ports.outputs = portNames(*makePort<RtMidiOut>(api));
            systems.push_back(std::move(ports));
        } catch (const RtMidiError&) {
            // A system that fails here has no ports.
        }
    }
    return systems;
}

} // namespace

void openMidiDevices()
{
    quietLibraryMessages();
    atLeaveDemo(closeMidiDevices);

    std::vector<MidiSystemPorts> systems = listMidiPorts();
    size_t inputCount = 0;
    for (const MidiSystemPorts& ports : systems)
        inputCount += ports.inputs.size();
    if (inputCount > 0) {
        for (const MidiSystemPorts& ports : systems)
            for (unsigned i = 0; i < ports.inputs.size(); ++i)
                if (MidiDevice device = supportedMidiDevice(deviceName(ports.inputs[i])); device != MidiDevice::none)
                    try {
                        openInput(ports.api, i, device);
                    } catch (const RtMidiError&) {
                    }
        for (const MidiSystemPorts& ports : systems)
            for (unsigned i = 0; i < ports.outputs.size(); ++i)
                if (MidiDevice device = supportedMidiDevice(deviceName(ports.outputs[i])); device != MidiDevice::none)
                    try {
                        openOutput(ports.api, i, device);
                    } catch (const RtMidiError&) {
                    }
    }
    openMidiInputs = int(openInputs.size());
    openMidiOutputs = int(openOutputs.size());
}

void closeMidiDevices()
{
    if (openInputs.empty() && openOutputs.empty())
        return;
    // The ports are closed first, and their objects destroyed a moment later.
    // RtMidi's JACK back end frees what its process thread reads before it
    // closes its client: destroyed at once, it crashed now and then at the
    // end of a show. A closed port no longer reaches that thread, and by
    // the time the objects go the cycle that may still have been under way
    // has long ended. (Left undestroyed instead, the JACK clients ended with
    // the process, and that left the server's entry in JACK's shared
    // registry behind when the server stopped: after eight, no server starts.)
    for (std::unique_ptr<OpenInput>& input : openInputs)
        input->port->closePort();
    for (std::unique_ptr<RtMidiOut>& output : openOutputs)
        output->closePort();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    openInputs.clear();
    openOutputs.clear();
    openMidiInputs = 0;
    openMidiOutputs = 0;
}
