#pragma once

#include "ZERE/BaseType.h"

#include <QtGlobal>

// A byte range of a device image; where the image lies from address 0 of its
// area, the offset is also the device address of a write.
struct SImageRange
{
    UINT offset;
    UINT length;
};

// Offset of a field (any byte inside image) from the image's start.
template <class Image> UINT ImageOffsetOf(const Image& image, const void* field)
{
    const auto* base = reinterpret_cast<const BYTE*>(&image);
    const auto* p = static_cast<const BYTE*>(field);
    Q_ASSERT_X(p >= base && p < base + sizeof(Image), "ZERE/ImageRange.h", "field outside the image");
    return UINT(p - base);
}

// The range of one field of an image, for its write.
template <class Image, class Field> SImageRange ImageRangeOf(const Image& image, const Field& field)
{
    return SImageRange{ImageOffsetOf(image, &field), UINT(sizeof(Field))};
}
