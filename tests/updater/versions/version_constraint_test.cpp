/*
 * Checks constraint strings in two steps: whether they are well formed, and whether a version
 * meets them. A constraint is a list of tokens split at commas and spaces, each an optional
 * operator followed by a version, and a version must meet all of them. A list without tokens is
 * valid and holds for any version that parses.
 */
#include "updater/versions/version_constraint.h"

#include <gtest/gtest.h>

namespace quarrion::updater {
namespace {

TEST(VersionConstraint, Validity) {
    struct Case {
        const char* constraint;
        bool valid;
    };
    const Case cases[] = {
        {"", true},
        {" ,, , ", true},
        {">=1.0.0,<2.0.0", true},
        {">=1.0.0 <2.0.0", true},
        {">=1.0.0, <2.0.0", true},
        {",, >=1.0.0 ,,, <2.0.0 ,", true},
        {">= 1.0.0", false},  // an operator alone is a token without a version
        {">=\t1.0.0", true},  // a tab is no separator but the version parser skips it
        {"=1.2", true},
        {"==1.2", true},
        {"=>1.0.0", false},
        {"=<1.0.0", false},
        {"!=1.0.0", false},
        {"~1.0.0", false},
        {"^1.0.0", false},
        {">=v1", true},
        {">=1.0.0,bogus", false},
        {">", false},
        {"1.0.0\t,2.0.0", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(valid_constraint(c.constraint), c.valid) << c.constraint;
}

TEST(VersionConstraint, Satisfaction) {
    struct Case {
        const char* version;
        const char* constraint;
        bool holds;
    };
    // A bare version means equality after missing parts are filled in, so "1.2" accepts 1.2.0 but
    // not 1.2.1. Ranges follow plain precedence: 2.0.0-rc.1 comes before 2.0.0 and so passes
    // "<2.0.0", while 1.0.0-beta fails ">=1.0.0". A malformed token makes the whole constraint
    // fail, even where the other tokens hold.
    const Case cases[] = {
        {"1.0.0", "", true},
        {"1.0.0", " , ", true},
        {"not a version", "", false},
        {"1.2.0", "1.2", true},
        {"1.2.0+build.5", "1.2", true},
        {"1.2.1", "1.2", false},
        {"1.2.0", "=1.2", true},
        {"1.2.0", "==1.2", true},
        {"1.0.0", ">=v1", true},
        {"0.9.9", ">=v1", false},
        {"1.0.0", ">=1.0.0,<2.0.0", true},
        {"1.9.9", ">=1.0.0,<2.0.0", true},
        {"2.0.0-rc.1", ">=1.0.0,<2.0.0", true},
        {"0.9.9", ">=1.0.0,<2.0.0", false},
        {"1.0.0-beta", ">=1.0.0,<2.0.0", false},
        {"2.0.0", ">=1.0.0,<2.0.0", false},
        {"1.5.0-rc.1", ">=1.0.0", true},
        {"1.0.1", ">1.0.0", true},
        {"1.0.0", ">1.0.0", false},
        {"1.0.0", "<=1.0.0", true},
        {"1.0.1", "<=1.0.0", false},
        {"1.0.0", ">=1.0.0,bogus", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(satisfies_constraint(c.version, c.constraint), c.holds)
            << c.version << " " << c.constraint;
    }
}

}  // namespace
}  // namespace quarrion::updater
