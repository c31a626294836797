#pragma once

#include <QString>
#include <QTest>

#include "crypto/password_rule_cases.h"

namespace ferrolume::testing {

// The shared minimum-password cases as Qt Test rows: "password", "accepted".
inline void add_password_rule_rows() {
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("accepted");
    for (const auto& rule_case : testing_support::PASSWORD_RULE_CASES)
        QTest::newRow(rule_case.name)
            << QString::fromUtf8(rule_case.password) << rule_case.accepted;
}

}  // namespace ferrolume::testing
