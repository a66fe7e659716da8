#pragma once
// The allowed texts of the fields of a screen, indexed by choice number and field number,
// both counted from 1. A stepped-number field keeps its lowest value as choice 1 and its
// highest as choice 2.
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace panel {

class ChoiceTable {
  public:
    ChoiceTable() = default;
    // The fields in order (field 1 first), each with its choices (choice 1 first).
    ChoiceTable(std::initializer_list<std::initializer_list<std::string_view>> fields);

    // Sets choice `choice` of field `field`, making room for it; indexes below 1 throw.
    void set(int choice, int field, std::string text);
    // The text of a choice; a choice the table does not hold reads as an empty text.
    const std::string& get(int choice, int field) const;
    const std::string& operator()(int choice, int field) const { return get(choice, field); }

  private:
    std::vector<std::vector<std::string>> fields_;
};

}  // namespace panel
