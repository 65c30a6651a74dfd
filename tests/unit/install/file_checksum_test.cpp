// Checksums of files on disk, read block by block.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <string>

#include "builder/records.h"
#include "common/checksum.h"
#include "install/install.h"

namespace {

TEST(FileChecksumTest, WholeFileAcrossBlocks) {
    char dir[] = "/tmp/setupkit-sum-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    std::string path = std::string(dir) + "/f.bin";
    // Sizes around the 16 KiB block: the last block is partial, full or empty.
    for (size_t n : {0u, 3u, 16383u, 16384u, 16385u, 50000u}) {
        builder::Bytes data(n);
        for (size_t i = 0; i < n; ++i) data[i] = (uint8_t)(i * 7 + i / 300);
        if (n == 3) data = {'a', 'b', 'c'};
        ASSERT_TRUE(builder::WriteFileBytes(path, data));
        uint32_t size = 12345;
        uint32_t expected = n == 3 ? 0x2ABu : ChecksumUpdate(0, data.data(), data.size());
        EXPECT_EQ(FileChecksum(path.c_str(), &size), expected) << n;
        EXPECT_EQ(size, n);
    }
    uint32_t size = 12345;
    EXPECT_EQ(FileChecksum((std::string(dir) + "/missing").c_str(), &size), 0u);
    EXPECT_EQ(size, 0u);
    unlink(path.c_str());
    rmdir(dir);
}

}  // namespace
