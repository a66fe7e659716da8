/*
 * Walks a text once from front to back and cuts it into items, each call taking one item and the
 * separator behind it. Both item readers move the same position, so they must be called in the
 * order of the values; at the end of the text they return an empty string.
 */
#include "session/item_reader.h"

namespace session {
namespace {

bool is_line_end(char c) {
    return c == '\r' || c == '\n';
}

}  // namespace

void ItemReader::skip_spaces() {
    while (!at_end() && text_[pos_] == ' ') ++pos_;
}

bool ItemReader::at_separator() const {
    return !at_end() && (text_[pos_] == ',' || is_line_end(text_[pos_]));
}

void ItemReader::skip_to_separator() {
    while (!at_end() && !at_separator()) ++pos_;
}

void ItemReader::consume_separator() {
    if (at_end()) return;
    if (text_[pos_] == ',' || text_[pos_] == '\n') {
        ++pos_;
    } else if (text_[pos_] == '\r') {
        ++pos_;
        if (!at_end() && text_[pos_] == '\n') ++pos_;  // CR LF is one line end
    }
}

std::string ItemReader::text_item(std::size_t max_length) {
    skip_spaces();
    std::string item;
    if (!at_end() && text_[pos_] == '"') {
        ++pos_;
        while (!at_end() && text_[pos_] != '"' && !is_line_end(text_[pos_])) {
            // Characters past max_length are dropped but still stepped over, so they cannot turn
            // up in the next item.
            if (item.size() < max_length) item += text_[pos_];
            ++pos_;
        }
    } else {
        while (!at_end() && !at_separator()) {
            if (item.size() < max_length) item += text_[pos_];
            ++pos_;
        }
    }
    skip_to_separator();
    consume_separator();
    return item;
}

std::string ItemReader::number_item() {
    skip_spaces();
    std::string item;
    while (!at_end() && !at_separator() && text_[pos_] != ' ') item += text_[pos_++];
    // From "12 x,7" the item is "12"; the " x" is passed over and the next call starts at the 7.
    skip_to_separator();
    consume_separator();
    return item;
}

}  // namespace session
