// What a test needs from the machine.  A test whose tool is missing is
// skipped, naming what to install; under CI, where .ci/run installs every
// tool the system packages, it fails instead.  A tool that the system does
// not package at all (Debian 13 has no yash) is skipped under CI too.
#pragma once

#include <gtest/gtest.h>

#include <string>

namespace tablica_test
{

// Whether the test runs under CI, where a missing tool is a failure rather
// than a reason to skip.
bool under_ci();

// Why a test cannot run without the program at `path`, which `package`
// installs; "" when it is there.  When the system has no such package, the
// reason says so.
std::string missing_program(const char *path, const char *package);

// Why a test cannot run without `path`, which the tests build for
// themselves as `how` says; "" when it is there.
std::string missing_built(const char *path, const char *how);

// Whether a test that lacks what `why_not` names fails rather than skips:
// under CI, unless it is what the system does not package.
bool must_fail(const std::string &why_not);

} // namespace tablica_test

// Stops the test when `why_not` says what it lacks: skipped, or failed
// under CI.  gtest's skip and fatal failure only leave the function they are
// in, so this is a macro, for a test body or its fixture's SetUp, where
// leaving stops the test.
#define TABLICA_REQUIRE(why_not)                                               \
	do {                                                                   \
		const std::string tablica_why_not = (why_not);                 \
		if (!tablica_why_not.empty()) {                                \
			if (::tablica_test::must_fail(tablica_why_not))        \
				FAIL() << tablica_why_not;                     \
			GTEST_SKIP() << tablica_why_not;                       \
		}                                                              \
	} while (false)
