// The recipient list of a document from the customer's three addresses.
#include "batch/Recipients.h"

#include <gtest/gtest.h>

// Runs recipientList over a table of address triples and compares the exact string, separators
// included.
TEST(recipientList, EmptyAddressesVanishInFrontAndLeaveSeparatorsBehind)
{
    // Three inputs, then the expected list: after the first non-empty address each later separator
    // stays, so a@x alone gives "a@x;;" but c@x alone has none.
    const char* cases[][4] = {
        {"a@x", "", "", "a@x;;"},
        {"", "b@x", "", "b@x;"},
        {"", "", "c@x", "c@x"},
        {"a@x", "b@x", "c@x", "a@x;b@x;c@x"},
        {"a@x", "", "c@x", "a@x;;c@x"},
        {"", "", "", ""},
    };
    // The inputs are streamed so a failure identifies its row.
    for (const auto& c : cases)
        EXPECT_EQ(brevant::recipientList(QString::fromUtf8(c[0]), QString::fromUtf8(c[1]), QString::fromUtf8(c[2])),
                  QString::fromUtf8(c[3]))
            << c[0] << "|" << c[1] << "|" << c[2];
}
