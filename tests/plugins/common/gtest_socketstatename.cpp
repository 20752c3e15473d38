/*
 * Runs socketStateName over the numbers 0 to 6 and over -1, 7 and 9 outside them, comparing each
 * result with a fixed table.
 */
#include "common/socketstatename.h"

#include <gtest/gtest.h>

TEST(SocketStateName, NamesTheSevenStatesAndNothingElse)
{
    const struct
    {
        int state;
        const char* name;
    } cases[] = {{-1, ""},
                 {0, "UnconnectedState"},
                 {1, "HostLookupState"},
                 {2, "ConnectingState"},
                 {3, "ConnectedState"},
                 {4, "BoundState"},
                 {5, "ListeningState"},
                 {6, "ClosingState"},
                 {7, ""},
                 {9, ""}};
    // A failed EXPECT_EQ does not end the loop, so one run reports each mismatch with its state
    // number.
    for (const auto& c : cases)
        EXPECT_EQ(socketStateName(c.state), QString::fromLatin1(c.name)) << "state " << c.state;
}
