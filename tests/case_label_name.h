#pragma once

#include <cctype>
#include <string>

namespace ferrolume::testing_support {

// GoogleTest takes only letters, digits and '_' in a case's name; a table's
// readable label becomes one by turning everything else into '_'.
inline std::string case_label_name(std::string label) {
    for (char& c : label) {
        if (!std::isalnum(static_cast<unsigned char>(c)))
            c = '_';
    }
    return label;
}

// For INSTANTIATE_TEST_SUITE_P over cases that carry a `label`.
struct CaseLabelName {
    template <typename Info>
    std::string operator()(const Info& info) const {
        return case_label_name(info.param.label);
    }
};

}  // namespace ferrolume::testing_support
