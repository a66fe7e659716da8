/*
 * Queues decoded keys for the program and finds the scan codes of character keys. A pushed key
 * passes the trap, then the size check, and joins the tail; reads take the head. Keys arrive while
 * the pump runs, so checking and reading both drive it when the queue is empty.
 */
#include "host/term/keyboard.h"

#include <array>

namespace host {

void Keyboard::push(const Key& k) {
    // The trap runs before the size check, so it sees keys even when the queue is full.
    if (trap_ && trap_(k)) return;
    // An Enter let in beyond capacity becomes the last key, so the next is refused: 64 queued can
    // grow to 65 only.
    if (queue_.size() < capacity_ ||
        (k.is_char('\r') && (queue_.empty() || !queue_.back().is_char('\r')))) {
        queue_.push_back(k);
        return;
    }
    if (overflow_) overflow_();
}

bool Keyboard::key_waiting() {
    if (queue_.empty()) pump_.poll_now();
    return !queue_.empty();
}

Key Keyboard::read_key() {
    pump_.wait_until([this] { return !queue_.empty(); }, std::nullopt);
    Key k = queue_.front();
    queue_.pop_front();
    return k;
}

namespace {
// Scan codes of the US keyboard for the printable ASCII characters 0x20 to 0x7E.
constexpr std::array<std::uint8_t, 95> printable_scan = {
    57, 2,  40, 4,  5,  6,  8,  40, 10, 11, 9,  13, 51,
    12, 52, 53,                                          // space ! " # $ % & ' ( ) * + , - . /
    11, 2,  3,  4,  5,  6,  7,  8,  9,  10,              // 0-9
    39, 39, 51, 13, 52, 53, 3,                           // : ; < = > ? @
    30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,  // A-M
    49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44,  // N-Z
    26, 43, 27, 7,  12, 41,                              // [ \ ] ^ _ `
    30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,  // a-m
    49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44,  // n-z
    26, 43, 27, 41};                                     // { | } ~
}  // namespace

Key key_for_char(std::uint8_t ch, std::uint8_t mods) {
    Key k{ch, 0, mods};
    if (ch >= 0x20 && ch <= 0x7E) k.scan = printable_scan[ch - 0x20];
    switch (ch) {
        case 13:
            k.scan = scan::enter;
            break;
        case 27:
            k.scan = scan::esc;
            break;
        case 9:
            k.scan = scan::tab;
            break;
        case 8:
            k.scan = scan::backspace;
            break;
        default:
            if (ch >= 1 && ch <= 26) k.scan = printable_scan['a' + ch - 1 - 0x20];  // Ctrl+letter
            break;
    }
    return k;
}

}  // namespace host
