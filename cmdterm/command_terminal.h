#pragma once
// The service terminal: asks for the data rate and the port, opens the line, and offers every
// controller command on a menu. Each frame it builds is shown byte by byte in the transmit
// area and sent; every byte the controller sends back is shown in the receive area, each
// reply on a line of its own. Replies are not waited for and not interpreted.
#include <cstdint>
#include <optional>
#include <string_view>

#include "cmdterm/asynch.h"
#include "host/term/platform.h"
#include "host/term/text_window.h"
#include "protocol/commands.h"

namespace cmdterm {

// A typed line as an unsigned number: optional blanks, the digits 0 to 65535, optional blanks.
// Anything else (an empty line, a letter, a sign, a larger number) is no value.
std::optional<std::uint16_t> parse_uint(std::string_view line);

class CommandTerminal {
  public:
    static constexpr int rx_queue_size = 2000;
    static constexpr int tx_queue_size = 128;
    static constexpr std::size_t sat_name_size = 20;  // at most 19 characters

    explicit CommandTerminal(host::Platform& platform);

    // The whole program, from the rate prompt to the exit; returns the exit status.
    int run();

    // Settings shown on the menu's first line.
    char speed_code = 'F';
    std::uint16_t duration = 2000;
    std::uint16_t address = protocol::default_address;

    std::int16_t baud_rate = 0;
    std::int16_t com_port = 0;

    std::uint8_t str[protocol::frame_buffer_size] = {};
    std::uint16_t lngth = 0;
    char sat_name[sat_name_size] = {};

    // rcv_etx_found and rcv_etx_cnt: where one received reply ends and the next begins.
    protocol::ReplySeparator reply_separator;

    host::WindowRecord xmit_window_info;
    host::WindowRecord rcv_window_info;

  private:
    bool start_up();
    void show_failure(const char* what, int code);
    void draw_main_screen();
    void show_speed();
    void show_duration();
    void show_address();
    // Carries out a menu choice other than W; true when it built a frame to send.
    bool build_choice(char choice);
    // Lays out the command's frame for the address in str; true.
    bool take(const protocol::Command& command);

    char prompt_alpha_display_rcv(const char* prompt_str, char limit);
    char prompt_alpha(const char* prompt_str, char limit);
    std::optional<std::uint16_t> prompt_uint(const char* prompt_str);
    std::uint8_t prompt_char(const char* prompt_str);
    void discard_line_input();
    void read_sat_name();

    void display_xmit_data(host::WindowRecord& xmit_window, const std::uint8_t* frame,
                           std::uint16_t count);
    void display_rcv_data();
    void write_entry(std::uint8_t byte);
    // Blocks until a key is typed or the line has something for display_rcv_data.
    void wait_for_key_or_line();

    host::Platform& platform_;
    host::Console& con_;
    Asynch kit_;
    bool rcv_after_status_ = false;  // the next received byte starts a new line
};

}  // namespace cmdterm
