/*
 * Splits the settings text into at most five strings, and separately checks an address text as a
 * number in the protocol's range.
 */
#include "session/link_config.h"

#include <charconv>

#include "protocol/frames.h"
#include "session/item_reader.h"

namespace session {

std::vector<std::string> read_link_values(std::string_view text) {
    ItemReader items(text);
    std::vector<std::string> values;
    // A text that ends early gives a shorter list, so check its size before indexing.
    while (values.size() < link_config_values && !items.at_end())
        values.push_back(values.empty() ? items.number_item() : items.text_item());
    return values;
}

std::optional<unsigned> device_address(std::string_view text) {
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    unsigned v = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    // For "50x" the parse stops before the x, so the end check refuses it.
    if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    if (v < protocol::lowest_address || v > protocol::highest_address) return std::nullopt;
    return v;
}

}  // namespace session
