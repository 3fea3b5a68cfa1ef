/*
 * Runs the far side of the show's MIDI in tests. MidiPeers forks the midi_peer program with one
 * --send or --receive pair per device, waits for its "ready" line, turns each send into a text
 * line on the child's standard input, and ends the child by closing that input. waitFor and
 * sendUntilHeard give the timing that settleMidiPeers builds on. StdoutCapture points descriptor 1
 * at a temporary file until stop.
 */
#include "tests/support/midi_peers.h"

#include "platform/midi_input.h"

#include <jack/jack.h>

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <thread>
#include <csignal>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

MidiPeers::MidiPeers(const std::vector<std::string>& sending, const std::vector<std::string>& receiving)
    : sending_(sending)
{
    // When either pipe cannot be made, the object has no child, input_ stays -1 and ready_ false.
    int toPeer[2], fromPeer[2];
    if (pipe(toPeer) != 0 || pipe(fromPeer) != 0)
        return;
    std::vector<std::string> args = {MIRELDA_MIDI_PEER};
    for (const std::string& device : sending)
        args.insert(args.end(), {"--send", device});
    for (const std::string& device : receiving)
        args.insert(args.end(), {"--receive", device});
    pid_ = fork();
    // In the child the pipes become standard input and output. When exec fails the child leaves
    // with 127, the parent's read gets end of file, and ready_ stays false.
    if (pid_ == 0) {
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        dup2(toPeer[0], 0);
        dup2(fromPeer[1], 1);
        close(toPeer[1]);
        close(fromPeer[0]);
        std::vector<char*> argv;
        for (std::string& arg : args)
            argv.push_back(arg.data());
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    close(toPeer[0]);
    close(fromPeer[1]);
    input_ = toPeer[1];
    char word[6] = {};
    // Only the first five bytes count; word has room for a terminator, so the std::string stops
    // there.
    ready_ = read(fromPeer[0], word, 5) == 5 && std::string(word) == "ready";
    close(fromPeer[0]);
}

MidiPeers::~MidiPeers()
{
    // Closing the peer's input ends its read loop, so the wait below returns once it has left.
    if (input_ >= 0)
        close(input_);
    if (pid_ > 0) {
        int status = 0;
        waitpid(pid_, &status, 0);
    }
    // The server notices the peer's clients gone a moment later.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
}

void MidiPeers::send(const std::string& device, const std::vector<unsigned char>& bytes)
{
    // An unknown device gives an index equal to the number of sending devices, which the peer's
    // range check drops.
    size_t index = 0;
    while (index < sending_.size() && sending_[index] != device)
        ++index;
    std::string line = std::to_string(index);
    char hex[4];
    for (unsigned char byte : bytes) {
        // Each byte becomes a space and two hex digits, so {0xB0, 0x31, 0x40} from device 0 gives
        // "0 b0 31 40".
        std::snprintf(hex, sizeof hex, " %02x", byte);
        line += hex;
    }
    line += '\n';
    if (write(input_, line.data(), line.size()) != ssize_t(line.size()))
        std::fprintf(stderr, "midi peer: cannot send\n");
}

std::unique_ptr<RtMidiOut> openSendingPeer(const std::string& device)
{
    auto peer = std::make_unique<RtMidiOut>(RtMidi::UNIX_JACK, device);
    peer->openVirtualPort("port");
    return peer;
}

void sendBytes(RtMidiOut& peer, std::vector<unsigned char> bytes)
{
    peer.sendMessage(&bytes);
}

int jackConnectionCount(const std::string& portName)
{
    jack_status_t status{};
    jack_client_t* client = jack_client_open("mirelda connection check", JackNoStartServer, &status);
    if (!client)
        return -1;
    int count = -1;
    // The count is -1 when no server answers or the port is unknown, and 0 when the port exists
    // but has no connections.
    if (jack_port_t* port = jack_port_by_name(client, portName.c_str())) {
        count = 0;
        if (const char** connections = jack_port_get_all_connections(client, port)) {
            while (connections[count])
                ++count;
            jack_free(connections);
        }
    }
    jack_client_close(client);
    return count;
}

bool waitFor(const std::function<bool()>& done, std::chrono::milliseconds limit)
{
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

bool sendUntilHeard(const std::function<void()>& send, const std::function<bool()>& heard,
                    std::chrono::milliseconds limit)
{
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        // Each round sends once and then listens for 100 ms, so a 30 s limit allows about 300
        // tries.
        send();
        if (waitFor(heard, std::chrono::milliseconds(100)))
            return true;
    }
    return false;
}

bool settleMidiPeers(MidiPeers& peers, bool apc40, bool nanoKontrol2)
{
    const struct {
        bool wanted;
        const char* device;
        std::atomic<uint64_t>& slot;
        std::vector<unsigned char> bytes;
    } devices[] = {{apc40, "APC40 mkII", apc40Controls.faders[15], {0xBF, 0x07, 0x00}},
                   {nanoKontrol2, "nanoKONTROL2", nanoKontrol2Controls.faders[15], {0xB0, 0x0F, 0x00}}};
    for (const auto& d : devices) {
        if (!d.wanted)
            continue;
        // Each try sends the next value; once the fader holds the value last
        // sent, every earlier try (sent before it on the same port) is in too.
        const uint64_t before = d.slot.load();
        // Both lambdas share bytes by reference, so the check compares against the value of the
        // latest try. The first try sends 1, and it is heard once the slot has changed since
        // before and its low byte reads 1.
        std::vector<unsigned char> bytes = d.bytes;
        const bool heard = sendUntilHeard(
            [&] {
                ++bytes[2];
                peers.send(d.device, bytes);
            },
            [&] {
                const uint64_t now = d.slot.load();
                return now != before && (now & 0xFF) == bytes[2];
            },
            std::chrono::seconds(30));
        if (!heard)
            return false;
    }
    return true;
}

StdoutCapture::StdoutCapture()
{
    char name[] = "/tmp/mirelda-stdout-XXXXXX";
    int fd = mkstemp(name);
    path_ = name;
    std::fflush(stdout);
    saved_ = dup(1);
    dup2(fd, 1);
    close(fd);
}

StdoutCapture::~StdoutCapture()
{
    stop();
    unlink(path_.c_str());
}

void StdoutCapture::stop()
{
    if (saved_ < 0)
        return;
    std::fflush(stdout);
    dup2(saved_, 1);
    close(saved_);
    saved_ = -1;
}

std::string StdoutCapture::text() const
{
    // Output still in stdio's buffer reaches the file only after this flush; each call rereads the
    // whole file.
    std::fflush(stdout);
    std::ifstream file(path_);
    std::stringstream content;
    content << file.rdbuf();
    return content.str();
}

std::vector<std::string> StdoutCapture::lines() const
{
    std::vector<std::string> result;
    std::istringstream in(text());
    for (std::string line; std::getline(in, line);)
        result.push_back(line);
    return result;
}
