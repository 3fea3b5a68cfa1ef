#pragma once

#include <RtMidi.h>

#include <chrono>
#include <functional>
#include <memory>
#include <sys/types.h>
#include <string>
#include <vector>

// The far side of the show's MIDI ports in tests: a process of its own (the
// midi_peer program) with RtMidi virtual ports on the running JACK server,
// each in a JACK client whose name is the device name the show looks for.
// Each device has one port, named "port". Ports exist once the constructor
// returns; they go away with the object.
class MidiPeers {
public:
    MidiPeers(const std::vector<std::string>& sending, const std::vector<std::string>& receiving = {});
    ~MidiPeers();
    bool ready() const { return ready_; }
    // Sends a message from the sending device `device`.
    void send(const std::string& device, const std::vector<unsigned char>& bytes);

private:
    std::vector<std::string> sending_;
    pid_t pid_ = -1;
    int input_ = -1;
    bool ready_ = false;
};

// The peers inside the calling process, for measuring latency without a
// process hop. Their ports must not be destroyed while other JACK clients of
// the process come and go (libjack is not safe there), so benchmarks keep
// them to the end.
std::unique_ptr<RtMidiOut> openSendingPeer(const std::string& device);
void sendBytes(RtMidiOut& peer, std::vector<unsigned char> bytes);

// Calls `send` every 100 ms until `heard` becomes true. A connection made
// just now may take effect only from a later JACK process cycle, so messages
// sent at once can be lost; this waits until one went through.
bool sendUntilHeard(const std::function<void()>& send, const std::function<bool()>& heard,
                    std::chrono::milliseconds limit = std::chrono::seconds(30));

// After openMidiDevices: waits until the messages of the peers' "APC40 mkII"
// and "nanoKONTROL2" (those of them that send) come through. Each moves its
// fader 15 (APC40: controller 7 on channel 16; nanoKONTROL2: controller
// 0x0F) to 1, 2, ... until the value last sent is heard, so that no try is
// still on its way; each message heard prints a line.
bool settleMidiPeers(MidiPeers& peers, bool apc40, bool nanoKontrol2);

// How many connections the JACK port `portName` ("client:port") has now.
int jackConnectionCount(const std::string& portName);

// Waits up to `limit` for `done` to become true, checking every millisecond.
bool waitFor(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(30));

// Sends standard output of the whole process (every thread) into a file
// while it lives, and gives what was written so far.
class StdoutCapture {
public:
    StdoutCapture();
    ~StdoutCapture();
    std::string text() const;
    std::vector<std::string> lines() const;
    // Gives standard output back early (test failures print there); what was
    // captured stays readable.
    void stop();

private:
    int saved_ = -1;
    std::string path_;
};
