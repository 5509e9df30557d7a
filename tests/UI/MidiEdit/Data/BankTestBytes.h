#pragma once

// The bytes the bank tests compare: images put together byte by byte,
// without the code under test (the magic "FCDM", the byte sum of the body and
// the reserved word, both little-endian, then the body), and whole files.

#include <QFile>
#include <QString>

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

inline uint32_t BankByteSum(const std::vector<uint8_t>& body)
{
    uint32_t sum = 0;
    for (uint8_t b : body)
        sum += b;
    return sum;
}

// An image with the checksum given, right or wrong.
inline std::vector<uint8_t> BankImageByHand(const std::vector<uint8_t>& body, uint32_t checksum,
                                            uint32_t reserved = 0)
{
    std::vector<uint8_t> image = {0x46, 0x43, 0x44, 0x4D};
    for (uint32_t word : {checksum, reserved})
        for (int i = 0; i < 4; ++i)
            image.push_back(uint8_t(word >> (8 * i)));
    image.insert(image.end(), body.begin(), body.end());
    return image;
}

// A valid image of body.
inline std::vector<uint8_t> SealedByHand(const std::vector<uint8_t>& body, uint32_t reserved = 0)
{
    return BankImageByHand(body, BankByteSum(body), reserved);
}

// The whole file; empty when it cannot be read.
inline std::vector<uint8_t> ReadFileBytes(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray all = file.readAll();
    return std::vector<uint8_t>(all.begin(), all.end());
}

// Replaces the file with bytes; the test fails when it cannot.
inline void WriteFileBytes(const QString& path, const std::vector<uint8_t>& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(reinterpret_cast<const char*>(bytes.data()), qint64(bytes.size())),
              qint64(bytes.size()));
}
