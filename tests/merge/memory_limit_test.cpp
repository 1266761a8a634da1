// Which documents detag-merge refuses for their size, before it reads them.
#include "memory_limit.h"

#include <gtest/gtest.h>

using namespace detag::merge;

namespace {

constexpr std::uint64_t gib = std::uint64_t{1} << 30;

TEST(MemoryLimit, DocumentsUpToATwentiethOfTheMemoryFit)
{
    EXPECT_EQ(too_large(10 * gib / 20 - 1, 1, 10 * gib), std::nullopt);
    EXPECT_EQ(too_large(0, 0, 0), std::nullopt);
    EXPECT_EQ(too_large(10 * gib / 20, 1, 10 * gib),
              std::optional<std::string>("together 536870913 bytes, and a merge may need 20 times its two documents' size in memory; it may use "
              "10737418240 bytes here, so the two may hold 536870912 bytes together"));
}

// However much memory there is, a place in a document is held in 32 bits.
TEST(MemoryLimit, NoDocumentOf4GiB)
{
    EXPECT_EQ(too_large(4 * gib - 1, 0, 1024 * gib), std::nullopt);
    EXPECT_EQ(too_large(1, 4 * gib, 1024 * gib),
              std::optional<std::string>("a document of 4294967296 bytes, and detag-merge takes files of up to 4294967295 bytes"));
}

TEST(MemoryLimit, UsableMemoryIsKnown)
{
    const std::uint64_t usable = usable_memory();
    EXPECT_GT(usable, 0u);
    EXPECT_LT(usable, UINT64_MAX) << "the machine's memory bounds it";
}

} // namespace
