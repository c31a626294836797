/*
 * Checks, for each entry of a shared table of errors, that the exit status and the message shown
 * match that table.
 */
#include "cli/exit_status.h"

#include <gtest/gtest.h>

#include <string>

#include "storage/error_cases.h"

namespace ferrolume::cli {
namespace {

using testing_support::error_cases;
using testing_support::ErrorCase;

class ExitStatus : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(ExitStatus, ComesFromTheKindAndTheMessageIsThePersonsText) {
    // The status must be the same whether it is asked for by the error's kind or by the error
    // itself.
    EXPECT_EQ(exit_status_for(GetParam().kind), GetParam().exit_status);
    EXPECT_EQ(exit_status_for(GetParam().error), GetParam().exit_status);
    EXPECT_EQ(message_of(GetParam().error), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(Errors, ExitStatus, ::testing::ValuesIn(error_cases()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace ferrolume::cli
