// port_probe DEVICE: opens DEVICE as the programs open their serial port (exclusively, with its
// lock) and closes it again. Exit status 0 when it could be opened, 3 when another program holds
// it, 1 for any other failure; the outcome on standard output.
#include <cstdio>

#include "host/serial/serial_port.h"
#include "host/serial/tty_serial_port.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: port_probe DEVICE\n");
        return 2;
    }
    host::SerialError error;
    const auto port = host::TtySerialPort::open(argv[1], 9600, 255, error);
    if (!port) {
        std::printf("%s\n", error.describe().c_str());
        return error.fault == host::SerialFault::busy ? 3 : 1;
    }
    std::printf("opened %s\n", argv[1]);
    return 0;
}
