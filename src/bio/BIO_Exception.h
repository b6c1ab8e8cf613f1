#pragma once
// Failures of the image protocol and of the pixel conversions.

#include "glo/GLO_Exception.h"

namespace bio {

class Exception_t : public glo::Exception_t {
public:
    Exception_t(const char* sourceFile, int line) : glo::Exception_t(sourceFile, line) {}
};

// An image definition the program cannot convert (orientation, depth, sizes, colour masks).
class UnsupportedImage_t : public Exception_t {
public:
    UnsupportedImage_t(const char* sourceFile, int line) : Exception_t(sourceFile, line) {}
};

// A bitmap whose compression, bit depth, size or pixel values do not fit the image.
class ImageMismatch_t : public Exception_t {
public:
    ImageMismatch_t(const char* sourceFile, int line) : Exception_t(sourceFile, line) {}
};

// A bitmap whose header, palette or pixel bytes are not what its own header states.
class InvalidBitmap_t : public Exception_t {
public:
    InvalidBitmap_t(const char* sourceFile, int line) : Exception_t(sourceFile, line) {}
};

} // namespace bio
