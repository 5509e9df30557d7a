// The simulated NAND behind the simulated device: what the looper tests rely
// on when they take it as the device.
#include "LooperData/LooperTestSupport.h"

#include <gtest/gtest.h>

class SimNand : public CLooperTest
{
};

TEST_F(SimNand, ChipThroughTheLink)
{
    ASSERT_NO_FATAL_FAILURE(openLooper(10526)); // 4000 blocks of 128 KiB
    EXPECT_EQ(nand->blocksHeld(), 0u);

    BYTE id[6] = {};
    ASSERT_TRUE(link->flash_read(FLASH_TYPE_NAND, 0xFFFFFFF0, id, 6));
    EXPECT_EQ(std::vector<BYTE>(id, id + 6), Bytes({0xEC, 0xF1, 0x00, 0x95, 0x40, 0xFF}));

    // Written blocks only are held, whatever the size of the chip.
    const std::vector<BYTE> page = Song(2046);
    ASSERT_TRUE(link->flash_write(FLASH_TYPE_NAND, pageAddr(3999, 5), page.data(), 2046));
    ASSERT_TRUE(link->flash_write(FLASH_TYPE_NAND, pageAddr(7, 0), page.data(), 2046));
    EXPECT_EQ(nand->blocksHeld(), 2u);
    EXPECT_EQ(nand->bytesHeld(), 2u * 131072);
    EXPECT_EQ(nand->programmedPages(), (std::vector<std::pair<uint32_t, uint32_t>>{{7, 0}, {3999, 5}}));

    // Programming clears bits only; spare bytes and programmed bytes are counted.
    const BYTE twice[3] = {0x0F, 0xF0, 0x00};
    ASSERT_TRUE(link->flash_write(FLASH_TYPE_NAND, pageAddr(8, 0) + 2045, twice, 3));
    ASSERT_TRUE(link->flash_write(FLASH_TYPE_NAND, pageAddr(8, 0) + 2045, twice + 1, 1));
    EXPECT_EQ(nand->bytes(pageAddr(8, 0) + 2045, 3), Bytes({0x00, 0xF0, 0x00}));
    EXPECT_EQ(nand->spareWrites(), 2u);
    EXPECT_EQ(nand->overwrites(), 1u);
    EXPECT_FALSE(nand->spareErased(8, 0));

    // An erase clears the whole block that holds the address.
    ASSERT_TRUE(link->flash_erase(FLASH_TYPE_NAND, pageAddr(3999, 30) + 7));
    EXPECT_TRUE(nand->isErased(3999, 5));
    EXPECT_FALSE(nand->isErased(7, 0));
    UINT sum = 0;
    ASSERT_TRUE(link->flash_checksum(FLASH_TYPE_NAND, pageAddr(3999, 5), 2046, sum));
    EXPECT_EQ(sum, (2046u * 0xFF) & 0xFFFF);
}

TEST_F(SimNand, FaultsPerPageAndBlock)
{
    ASSERT_NO_FATAL_FAILURE(openLooper(10526));
    const BYTE data[4] = {1, 2, 3, 4};
    nand->failWrite(9, 2, 2);
    EXPECT_FALSE(link->flash_write(FLASH_TYPE_NAND, pageAddr(9, 2), data, 4));
    EXPECT_FALSE(link->flash_write(FLASH_TYPE_NAND, pageAddr(9, 2) + 100, data, 4));
    EXPECT_TRUE(nand->isErased(9, 2));
    EXPECT_TRUE(link->flash_write(FLASH_TYPE_NAND, pageAddr(9, 2), data, 4));
    EXPECT_TRUE(link->flash_write(FLASH_TYPE_NAND, pageAddr(9, 3), data, 4));

    nand->failChecksum(9, 2, 1);
    EXPECT_EQ(link->flash_write_and_verify(FLASH_TYPE_NAND, pageAddr(9, 2) + 4, data, 4),
              RESULT_VERIFY_MISMATCH);
    EXPECT_EQ(link->flash_write_and_verify(FLASH_TYPE_NAND, pageAddr(9, 2) + 8, data, 4), RESULT_OK);

    nand->failErase(9, 1);
    EXPECT_FALSE(link->flash_erase(FLASH_TYPE_NAND, blockAddr(9)));
    EXPECT_FALSE(nand->isErased(9, 2));
    EXPECT_TRUE(link->flash_erase(FLASH_TYPE_NAND, blockAddr(9)));
    EXPECT_TRUE(nand->isErased(9, 2));
    nand->failErase(10);
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(link->flash_erase(FLASH_TYPE_NAND, blockAddr(10)));
}
