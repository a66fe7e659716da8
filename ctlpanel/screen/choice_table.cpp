/*
 * Holds one list of texts per field, so fields may differ in their number of choices; positions
 * counted from 1 are lowered by 1 on access. set enlarges the table as needed, while get answers
 * an index outside it with an empty text.
 */
#include "ctlpanel/screen/choice_table.h"

#include "ctlpanel/screen/screen_error.h"

namespace panel {

ChoiceTable::ChoiceTable(std::initializer_list<std::initializer_list<std::string_view>> fields) {
    for (const auto& field : fields) fields_.emplace_back(field.begin(), field.end());
}

void ChoiceTable::set(int choice, int field, std::string text) {
    if (choice < 1 || field < 1) throw ScreenError("choice table index below 1");
    if (static_cast<std::size_t>(field) > fields_.size()) fields_.resize(field);
    auto& choices = fields_[field - 1];
    if (static_cast<std::size_t>(choice) > choices.size()) choices.resize(choice);
    choices[choice - 1] = std::move(text);
}

const std::string& ChoiceTable::get(int choice, int field) const {
    // Static because get returns a reference, which must outlive the call.
    static const std::string none;
    if (field < 1 || static_cast<std::size_t>(field) > fields_.size()) return none;
    const auto& choices = fields_[field - 1];
    if (choice < 1 || static_cast<std::size_t>(choice) > choices.size()) return none;
    return choices[choice - 1];
}

}  // namespace panel
