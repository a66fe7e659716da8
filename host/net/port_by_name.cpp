/*
 * Finds the name for a port number and opens what it names: the form of the name alone decides
 * between a terminal device and a network connection, and both come back as a SerialPort.
 */
#include "host/net/port_by_name.h"

#include "host/net/net_address.h"
#include "host/net/net_serial_port.h"
#include "host/serial/port_name.h"
#include "host/serial/tty_serial_port.h"

namespace host {

std::unique_ptr<SerialPort> open_port_named(const std::string& name, int baud,
                                            std::size_t rx_capacity, EventPump& pump,
                                            SerialError& error) {
    if (!is_network_name(name)) return TtySerialPort::open(name, baud, rx_capacity, error);
    const auto address = parse_net_address(name, error);
    if (!address) return nullptr;
    return NetSerialPort::open(*address, baud, rx_capacity, pump, error);
}

std::unique_ptr<SerialPort> PortOpener::open(int port, int baud, std::size_t rx_capacity,
                                             SerialError& error) {
    const std::string name = serial_device_for(port, error);
    // The lookup's failure is read from error, so this test must come before name is used.
    if (error) return nullptr;
    return open_port_named(name, baud, rx_capacity, pump_, error);
}

}  // namespace host
