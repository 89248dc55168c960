// The main window's verifier operations: `_hash` writes the current form
// and `_verify_hash` checks it (the rules themselves: core/master_verifier).
#include "app/shell/quillforge_app.h"

#include <gtest/gtest.h>

namespace qf::app {
namespace {

TEST(MasterVerifier, WindowWritesAndChecksTheVerifier)
{
    const std::string v = QuillforgeApp::_hash("Correct horse 1");
    EXPECT_EQ(v.size(), 109u);
    EXPECT_EQ(v.rfind("pbkdf2sha256$600000$", 0), 0u);
    EXPECT_TRUE(QuillforgeApp::_verify_hash("Correct horse 1", v));
    for (const char* wrong : {"correct horse 1", "Correct horse 1 ", "", "Correct horse"})
        EXPECT_FALSE(QuillforgeApp::_verify_hash(wrong, v)) << wrong;
    // A fresh salt each time: two verifiers differ and both check.
    const std::string v2 = QuillforgeApp::_hash("Correct horse 1");
    EXPECT_NE(v, v2);
    EXPECT_TRUE(QuillforgeApp::_verify_hash("Correct horse 1", v2));
}

}  // namespace
}  // namespace qf::app
