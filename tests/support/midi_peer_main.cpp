// A stand-in for MIDI devices, run as a process of its own by the tests:
// one RtMidi virtual port named "port" per device, in a JACK client named
// after the device. Arguments: "--send NAME" (an output port: the show reads
// it) or "--receive NAME" (an input port: the show writes it), any number.
// Prints "ready" once every port exists, then sends what standard input asks
// for, one message a line: the index of a sending device (in argument order)
// and the bytes in hexadecimal ("0 b0 31 40"). Ends at the end of its input,
// leaving the closing of its ports to the JACK server.

#include <RtMidi.h>
#include <jack/jack.h>

#include <cstdio>
#include <cstring>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

void quiet(const char*)
{
}

} // namespace

int main(int argc, char** argv)
{
    jack_set_error_function(quiet);
    jack_set_info_function(quiet);
    std::vector<std::unique_ptr<RtMidiOut>> senders;
    std::vector<std::unique_ptr<RtMidiIn>> receivers;
    try {
        for (int i = 1; i + 1 < argc; i += 2) {
            if (std::strcmp(argv[i], "--send") == 0) {
                senders.push_back(std::make_unique<RtMidiOut>(RtMidi::UNIX_JACK, argv[i + 1]));
                senders.back()->openVirtualPort("port");
            } else {
                receivers.push_back(std::make_unique<RtMidiIn>(RtMidi::UNIX_JACK, argv[i + 1]));
                receivers.back()->openVirtualPort("port");
            }
        }
    } catch (const RtMidiError& error) {
        std::fprintf(stderr, "midi peer: %s\n", error.what());
        return 1;
    }
    std::printf("ready\n");
    std::fflush(stdout);
    for (std::string line; std::getline(std::cin, line);) {
        std::istringstream in(line);
        size_t device = 0;
        in >> device;
        std::vector<unsigned char> bytes;
        for (unsigned byte = 0; in >> std::hex >> byte;)
            bytes.push_back(static_cast<unsigned char>(byte));
        if (device < senders.size() && !bytes.empty())
            senders[device]->sendMessage(&bytes);
    }
    // RtMidi's JACK destructors unregister ports while the client is active,
    // which libjack does not always survive; the server tidies up after an
    // ended client anyway.
    _exit(0);
}
