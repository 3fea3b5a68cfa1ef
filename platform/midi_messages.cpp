// The MIDI devices' messages, the same on every system: the names of the two
// devices, one line per short message, the control slots.

#include "platform/midi_messages.h"

#include "platform/console.h"
#include "platform/midi_input.h"

// Turns short messages from the two control surfaces into printed lines and stored control values,
// and reads those values back. Backends name a port's device with supportedMidiDevice, then pass
// each message to handleShortMidiMessage on the MIDI thread, which prints it and, for a control
// change, packs the value and a move number into a slot. The main thread reads through
// controlValue, midiFader and midiDial, which prefer the slot moved last. The backends keep the
// open-port counts; this file only reports them.
MidiControls apc40Controls;
MidiControls nanoKontrol2Controls;

int openMidiInputs = 0;
int openMidiOutputs = 0;

namespace {

constexpr std::string_view apc40Name = "APC40 mkII";
constexpr std::string_view nanoKontrol2Name = "nanoKONTROL2";

// Numbers the control moves across both devices, so the newest one wins.
std::atomic<uint64_t> moveCount{0};

// The move number sits above the low 8 bits, which hold the data byte. For example, the first move
// has count 0, so it is move 1, and value 64 gives a slot of 0x140.
void storeControl(std::atomic<uint64_t>& slot, unsigned value)
{
    uint64_t move = moveCount.fetch_add(1, std::memory_order_relaxed) + 1;
    slot.store(move << 8 | value, std::memory_order_relaxed);
}

// Comparing whole slots compares move numbers first, because they sit above the value bits, and an
// unmoved slot is 0 and loses. For example, 0x140 against 0x27F: the second wins, and 0x7F / 127
// gives 1.
double newestValue(const std::atomic<uint64_t>& a, const std::atomic<uint64_t>& b)
{
    uint64_t x = a.load(std::memory_order_relaxed), y = b.load(std::memory_order_relaxed);
    return double((x > y ? x : y) & 0xFF) / 127.0;
}

} // namespace

MidiDevice supportedMidiDevice(std::string_view device)
{
    if (device == apc40Name)
        return MidiDevice::apc40;
    if (device == nanoKontrol2Name)
        return MidiDevice::nanoKontrol2;
    return MidiDevice::none;
}

std::string_view midiDeviceName(MidiDevice device)
{
    return device == MidiDevice::apc40 ? apc40Name : nanoKontrol2Name;
}

void handleShortMidiMessage(MidiDevice device, uint32_t message, uint32_t milliseconds)
{
    const unsigned status = message & 0xFF, control = message >> 8 & 0xFF, value = message >> 16 & 0xFF;
    if (device == MidiDevice::apc40) {
        printMessage("Akai APC40 mkII: wMsg=MIM_DATA, dwParam1=%08x, byte=%02x %02x h_%01x l_%01x %02x, dwParam2=%08x\n",
                     message, message >> 24, value, control >> 4, control & 0xF, status, milliseconds);
        // Track knobs and device knobs turn dials; each track's volume fader
        // is controller 7 on the track's channel.
        if (status == 0xB0 && ((control >= 0x30 && control <= 0x3F) || (control >= 0x10 && control <= 0x1F)))
            storeControl(apc40Controls.dials[control & 0xF], value);
        // The channel is the low nibble of the status byte, so message 0x004007B2 sets fader 2 to
        // 64.
        if ((status & 0xF0) == 0xB0 && control == 7)
            storeControl(apc40Controls.faders[status & 0xF], value);
    } else if (device == MidiDevice::nanoKontrol2) {
        printMessage("KORG nanoKONTROL2: wMsg=MIM_DATA, dwParam1=%08x, byte=%02x %02x h_%01x l_%01x %02x, dwParam2=%08x\n",
                     message, message >> 24, value, control >> 4, control & 0xF, status, milliseconds);
        if (status == 0xB0 && control <= 0x0F)
            storeControl(nanoKontrol2Controls.faders[control], value);
        if (status == 0xB0 && control >= 0x10 && control <= 0x1F)
            storeControl(nanoKontrol2Controls.dials[control & 0xF], value);
    }
}

int openMidiInputCount()
{
    return openMidiInputs;
}

int openMidiOutputCount()
{
    return openMidiOutputs;
}

double controlValue(const std::atomic<uint64_t>& slot)
{
    return double(slot.load(std::memory_order_relaxed) & 0xFF) / 127.0;
}

double midiFader(int k)
{
    return newestValue(apc40Controls.faders[k], nanoKontrol2Controls.faders[k]);
}

double midiDial(int k)
{
    return newestValue(apc40Controls.dials[k], nanoKontrol2Controls.dials[k]);
}
