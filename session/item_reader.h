#pragma once
// The items of the panel's text files, read the way the panel has always read them: a line
// holds items separated by commas; an item in double quotes keeps its commas; leading spaces
// are skipped; a line end (CR, LF, or CR LF) ends an item as a comma does.
#include <cstddef>
#include <string>
#include <string_view>

namespace session {

class ItemReader {
  public:
    explicit ItemReader(std::string_view text) : text_(text) {}

    bool at_end() const { return pos_ >= text_.size(); }

    // A text item: in double quotes, everything up to the closing quote (what follows it up
    // to the next comma or line end is skipped); otherwise everything up to the next comma or
    // line end, trailing spaces kept. At most max_length characters are kept. The comma or
    // line end after the item is consumed. A quote left open ends at the line end.
    std::string text_item(std::size_t max_length = 255);
    // A number item: the text up to the first comma, space or line end (the rest up to the
    // next comma or line end is skipped, and the separator consumed).
    std::string number_item();

  private:
    void skip_spaces();
    bool at_separator() const;
    void skip_to_separator();
    void consume_separator();

    std::string_view text_;
    std::size_t pos_ = 0;
};

}  // namespace session
