#pragma once
// Whether a call raises E at the site a failure report names: the unit (or source file name)
// and the line.

#include <gtest/gtest.h>

#include <string>

namespace test {

template <class E, class Call>
::testing::AssertionResult RaisedAt(Call&& call, const char* sourceFile, int line)
{
    try {
        call();
    } catch (const E& failure) {
        if (std::string(failure.GetSourceFile()) == sourceFile && failure.GetLine() == line)
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "raised at " << failure.GetSourceFile() << " " << failure.GetLine();
    }
    return ::testing::AssertionFailure() << "nothing raised";
}

} // namespace test
